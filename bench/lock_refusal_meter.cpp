// How often a node that tries its record's lock once, without waiting, is
// refused while the poller reads that record at full speed. The poller holds
// a shared lock only for the read of a changed record, so the share refused is
// the share of time the scheduler happens to run the two in that moment: a
// figure of the machine and its load, measured here and asserted nowhere.
// Prints key=value lines:
//
//   attempts    lock attempts of the node
//   refused     attempts refused
//   percent     refused / attempts * 100
//   polls       polls the poller made meanwhile
//
//   lock_refusal_meter [--seconds S]
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/app_state.h"
#include "monitor/poller.h"
#include "sim_stamp.h"
#include "support/file_bytes.h"
#include "support/recording_shell.h"
#include "support/temp_dir.h"
#include "support/usernet_file.h"

namespace {

constexpr unsigned kNodes = 1;

[[noreturn]] void RunNodeThatTriesOnce(const std::string& path, int seconds, int report) {
    const int fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0) ::_exit(2);
    const off_t offset = static_cast<off_t>(RecordOffset(kNodes, 1));
    unsigned counts[2] = {0, 0};  // attempts, refused
    const auto stop = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (std::uint32_t sequence = 1; std::chrono::steady_clock::now() < stop; ++sequence) {
        struct flock range {};
        range.l_type = F_WRLCK;
        range.l_whence = SEEK_SET;
        range.l_start = offset;
        range.l_len = kRecordSize;
        ++counts[0];
        if (::fcntl(fd, F_SETLK, &range) != 0) {
            ++counts[1];
            continue;
        }
        NodeRecord record{};
        record.status = 'D';
        StoreFieldText(record.name, sizeof record.name, "CALLER " + std::to_string(sequence));
        StoreFieldText(record.message, sizeof record.message, StampMessage(1, record, sequence));
        const RecordImage image = EncodeNodeRecord(record);
        [[maybe_unused]] const ssize_t n = ::pwrite(fd, image.data(), kRecordSize, offset);
        range.l_type = F_UNLCK;
        ::fcntl(fd, F_SETLK, &range);
        ::usleep(50);  // a busy node: some 10 000 updates a second
    }
    [[maybe_unused]] const ssize_t n = ::write(report, counts, sizeof counts);
    ::_exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc) {
            seconds = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: lock_refusal_meter [--seconds S]\n");
            return 2;
        }
    }
    if (seconds < 1) seconds = 1;

    TempDir dir;
    const std::string path = dir.File("usernet.dat");
    WriteBytes(path, UsernetImage(150, kNodes, {MakeRecord('A', "", "", "", "")}));
    testshell::Reset();
    OpenUsernetForApp(path);
    ReadUsernetHeader();
    FillNodeList();

    int report[2];
    if (::pipe(report) != 0) {
        std::perror("lock_refusal_meter: pipe");
        return 1;
    }
    const pid_t node = ::fork();
    if (node < 0) {
        std::perror("lock_refusal_meter: fork");
        return 1;
    }
    if (node == 0) RunNodeThatTriesOnce(path, seconds, report[1]);
    ::close(report[1]);
    unsigned long polls = 0;
    int status = 0;
    while (::waitpid(node, &status, WNOHANG) == 0) {
        if (PollNextNode() != 0) break;
        ++polls;
    }
    unsigned counts[2] = {0, 0};
    if (::read(report[0], counts, sizeof counts) != static_cast<ssize_t>(sizeof counts)) {
        std::fprintf(stderr, "lock_refusal_meter: the node reported nothing\n");
        return 1;
    }
    CloseUsernetForApp();
    std::printf("attempts=%u\nrefused=%u\npercent=%.1f\npolls=%lu\n", counts[0], counts[1],
                100.0 * counts[1] / (counts[0] > 0 ? counts[0] : 1), polls);
    return 0;
}
