/*
 * Rewrites record 1 in two separate writes under one fcntl lock, so the file holds a mixed record
 * for as long as the pause between them lasts. The class saves the caller's CPU set, narrows it to
 * the current CPU and only then forks, so the child inherits that one CPU. Its destructor ends the
 * child before it widens the caller's set again.
 */
#include "support/half_writer.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "sim_stamp.h"
#include "usernet/node_record.h"

namespace {

// Status to operation first; the message with its stamp after the pause.
constexpr std::size_t kFirstHalf = kMessageOffset;

// The class keeps the CPU set as 128 plain bytes, and a larger cpu_set_t would overrun them in
// memcpy.
static_assert(sizeof(cpu_set_t) <= 128);

}  // namespace

void RunHalfWriter(const std::string& path, unsigned nodeCount, HalfWriterPause pause) {
    const auto letIn = [pause] {
        if (pause == HalfWriterPause::Yield) {
            ::sched_yield();
        } else {
            ::usleep(50);
        }
    };
    const int fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0) ::_exit(2);
    const off_t offset = static_cast<off_t>(RecordOffset(nodeCount, 1));
    for (std::uint32_t sequence = 1;; ++sequence) {
        struct flock range {};
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        range.l_start = offset;
        range.l_len = kRecordSize;
        if (::fcntl(fd, F_SETLKW, &range) != 0) ::_exit(3);
        NodeRecord record{};
        // Neighbouring records differ in the first half too: sequence 1 is D, CALLER 1, CITY 1 and
        // sequence 2 is T, CALLER 2, CITY 2.
        record.status = sequence % 2 ? 'D' : 'T';
        StoreFieldText(record.name, sizeof record.name, "CALLER " + std::to_string(sequence));
        StoreFieldText(record.city, sizeof record.city, "CITY " + std::to_string(sequence % 97));
        // Stamped last, because the stamp is given the record with its other fields filled.
        StoreFieldText(record.message, sizeof record.message, StampMessage(1, record, sequence));
        const RecordImage image = EncodeNodeRecord(record);
        if (::pwrite(fd, image.data(), kFirstHalf, offset) != static_cast<ssize_t>(kFirstHalf))
            ::_exit(4);
        // The lock is still held here, with only the first half new.
        letIn();
        if (::pwrite(fd, image.data() + kFirstHalf, kRecordSize - kFirstHalf,
                     offset + static_cast<off_t>(kFirstHalf)) !=
            static_cast<ssize_t>(kRecordSize - kFirstHalf))
            ::_exit(4);
        range.l_type = F_UNLCK;
        ::fcntl(fd, F_SETLK, &range);
        // Unlocked now, so a waiting reader can get in before the loop locks again.
        letIn();
    }
}

HalfWriterOnOneCpu::HalfWriterOnOneCpu(const std::string& path, unsigned nodeCount,
                                       HalfWriterPause pause) {
    cpu_set_t all;
    if (::sched_getaffinity(0, sizeof all, &all) != 0) return;
    std::memcpy(all_, &all, sizeof all);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(static_cast<int>(::sched_getcpu()), &one);
    if (::sched_setaffinity(0, sizeof one, &one) != 0) return;
    pinned_ = true;
    pid_ = ::fork();
    // The child never returns from this call, so it never reaches the destructor.
    if (pid_ == 0) RunHalfWriter(path, nodeCount, pause);
}

HalfWriterOnOneCpu::~HalfWriterOnOneCpu() {
    Stop();
    if (pinned_) {
        cpu_set_t all;
        std::memcpy(&all, all_, sizeof all);
        ::sched_setaffinity(0, sizeof all, &all);
    }
}

bool HalfWriterOnOneCpu::Stop() {
    if (pid_ <= 0) return false;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // A second Stop then returns false instead of signalling a reaped process id.
    pid_ = -1;
    return WIFSIGNALED(status);
}
