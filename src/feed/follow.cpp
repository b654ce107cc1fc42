#include "feed/follow.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos/doscalls.h"
#include "platform/dos/regular_file.h"
#include "usernet/usernet_reader.h"

namespace {

// A first pass over a large file reads it all twice; the second copy is not
// kept for the passes that need a record or two.
constexpr std::size_t kKeptRecheck = 64 * 1024;

std::string Named(const FollowState& state, const std::string& what) {
    return state.path + ": " + what;
}

FollowPass Problem(const FollowState& state, FollowProblem problem, const std::string& what) {
    FollowPass pass;
    pass.problem = problem;
    pass.message = Named(state, what);
    return pass;
}

void CloseFile(FollowState& state) {
    if (state.fd >= 0) DosClose(state.fd);
    state.fd = -1;
}

// What OpenIfReplaced returns for a folder, a FIFO or a device by that name.
constexpr int kNotRegularFile = -1;

FileStamp StampOf(const struct stat& info) {
    return {static_cast<std::int64_t>(info.st_size),
            std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec,
            std::int64_t{info.st_ctim.tv_sec} * 1'000'000'000 + info.st_ctim.tv_nsec};
}

// The path's stat when it names the open file.
bool PathNamesOpenFile(const FollowState& state, struct stat& info) {
    return ::stat(state.path.c_str(), &info) == 0 &&
           FILEIDENTITY{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)} == state.opened.identity;
}

// Opens the path when nothing is open or the path now names another file (a
// new file renamed over it, or the old one removed). Returns errno,
// kNotRegularFile or 0. Either way one stat (or the open's) gives the stamp.
int OpenIfReplaced(FollowState& state, bool& reopened) {
    if (state.fd >= 0) {
        struct stat info {};
        if (PathNamesOpenFile(state, info)) {
            state.stamp = StampOf(info);
            return 0;
        }
        CloseFile(state);
    }
    const RegularFile opened = OpenRegularFile(state.path.c_str(), O_RDONLY, AfterOpen::AsOpened);
    if (opened.fd < 0) {
        return opened.failure == RegularFileFailure::NotRegular ? kNotRegularFile : opened.error;
    }
    state.fd = opened.fd;
    state.stamp = StampOf(opened.info);
    RememberOpenedFile(opened.fd, state.path, PathSpelling::Host,
                       FILEIDENTITY{static_cast<std::uint64_t>(opened.info.st_dev),
                                    static_cast<std::uint64_t>(opened.info.st_ino)},
                       state.opened);
    reopened = true;
    return 0;
}

// Reads up to size bytes from offset 0 into the block; the count, or -1.
long ReadBlock(FollowState& state, std::size_t size) {
    state.block.resize(size);
    const std::optional<std::size_t> got = ReadStretchAt(state.fd, 0, state.block.data(), size);
    return got ? static_cast<long>(*got) : -1;
}

std::size_t FileSizeFor(unsigned nodeCount) {
    return static_cast<std::size_t>(RecordBase(nodeCount)) +
           static_cast<std::size_t>(nodeCount) * kRecordSize;
}

// The record's fields the outputs show, compared: bytes past a text's NUL
// and the two spare bytes change nothing anyone sees.
bool SameShown(const NodeRecord& a, const NodeRecord& b) {
    const auto sameText = [](const char* x, const char* y, std::size_t width) {
        return FieldView(x, width) == FieldView(y, width);
    };
    return a.status == b.status && (a.mailWaiting != 0) == (b.mailWaiting != 0) &&
           a.lastUpdate == b.lastUpdate && sameText(a.name, b.name, sizeof a.name) &&
           sameText(a.city, b.city, sizeof a.city) &&
           sameText(a.operation, b.operation, sizeof a.operation) &&
           sameText(a.message, b.message, sizeof a.message);
}

// Takes the candidates (ascending record indexes into the block) that pass
// the guard; the others keep their last state.
void TakeGuarded(FollowState& state, std::uint64_t base, const std::vector<unsigned>& candidates,
                 const ObservedTime& now, FollowPass& pass) {
    const std::vector<RecordRead> verdict =
        GuardChangedRecords(state.fd, base, state.block.data() + base, candidates, state.recheck);
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const unsigned index = candidates[i];
        if (verdict[i] != RecordRead::Whole) {
            ++pass.held;
            continue;
        }
        const std::uint64_t offset = base + std::uint64_t{index} * kRecordSize;
        FollowNode& node = state.nodes[index];
        RecordImage image;
        std::memcpy(image.data(), state.block.data() + offset, kRecordSize);
        std::memcpy(state.taken.data() + std::size_t{index} * kRecordSize, image.data(),
                    kRecordSize);
        const NodeRecord record = DecodeNodeRecord(image);
        const bool shownChanged = !node.known || !SameShown(node.record, record);
        node.record = record;
        if (!shownChanged) continue;  // only bytes no one sees moved
        if (!node.known) ++state.knownCount;
        node.known = true;
        node.observed = now;
        const auto age = AgeSeconds(record.lastUpdate, now);
        node.updatedEpoch =
            age ? std::optional<std::int64_t>(now.epochSeconds - *age) : std::nullopt;
        node.shownClass = NodeDisplayClass(record.status, age, state.hungAfterMinutes);
        pass.changed.push_back(index + 1);
    }
}

// The nodes whose class changed with their age alone since they were
// observed, observed again now and reported with the pass's changes.
void RejudgeAges(FollowState& state, FollowPass& pass) {
    if (state.hungAfterMinutes == 0 || state.knownCount == 0) return;
    const ObservedTime now = ObserveNow();
    const std::size_t before = pass.changed.size();
    for (unsigned index = 0; index < state.nodes.size(); ++index) {
        FollowNode& node = state.nodes[index];
        if (!node.known || !HasCaller(DisplayClassOf(node.record.status))) continue;
        const DisplayClass judged = NodeDisplayClass(
            node.record.status, AgeSeconds(node.record.lastUpdate, now), state.hungAfterMinutes);
        if (judged == node.shownClass) continue;
        node.shownClass = judged;
        node.observed = now;
        pass.changed.push_back(index + 1);
    }
    if (pass.changed.size() == before) return;
    std::inplace_merge(pass.changed.begin(),
                       pass.changed.begin() + static_cast<std::ptrdiff_t>(before),
                       pass.changed.end());
    pass.changed.erase(std::unique(pass.changed.begin(), pass.changed.end()), pass.changed.end());
}

}  // namespace

void FollowStart(FollowState& state, const std::string& path, unsigned hungAfterMinutes) {
    FollowStop(state);
    state = FollowState{};
    state.path = path;
    state.hungAfterMinutes = hungAfterMinutes;
}

void FollowStop(FollowState& state) {
    CloseFile(state);
}

bool FollowLooksUnchanged(const FollowState& state) {
    if (state.fd < 0 || !state.settled) return false;
    struct stat info {};
    return PathNamesOpenFile(state, info) && StampOf(info) == state.stamp;
}

FollowPass FollowOnce(FollowState& state) {
    state.settled = false;
    bool reopened = false;
    if (const int error = OpenIfReplaced(state, reopened); error != 0) {
        return Problem(state, FollowProblem::CannotOpen,
                       error == kNotRegularFile ? "not a regular file" : std::strerror(error));
    }
    // One read covers the header and every record the last header announced;
    // only a header that now announces more needs a second.
    std::size_t want =
        state.haveHeader ? FileSizeFor(static_cast<unsigned>(state.nodes.size())) : FileSizeFor(0);
    long got = ReadBlock(state, want);
    bool reread = false;
    for (;;) {
        if (got < 0) {
            const int error = errno;
            CloseFile(state);  // opened again next pass, in case the file went bad
            return Problem(state, FollowProblem::CannotRead, std::strerror(error));
        }
        const HeaderLook look = CheckHeaderBytes(state.block.data(), static_cast<std::size_t>(got));
        if (look.check != HeaderCheck::Good) {
            return Problem(state,
                           look.check == HeaderCheck::Short ? FollowProblem::ShortHeader
                                                            : FollowProblem::BadVersion,
                           HeaderProblemText(look));
        }
        const UsernetHeader& header = look.header;
        const std::size_t need = FileSizeFor(header.nodeCount);
        if (need > want && !reread && static_cast<std::size_t>(got) == want) {
            want = need;
            got = ReadBlock(state, want);
            reread = true;
            continue;
        }
        FollowPass pass;
        pass.reopened = reopened;
        if (header.nodeCount < state.nodes.size()) {
            for (unsigned k = header.nodeCount + 1; k <= state.nodes.size(); ++k) {
                if (state.nodes[k - 1].known) pass.removed.push_back(k);
            }
        }
        if (header.nodeCount != state.nodes.size()) {
            // Node k stays node k: its record moves in the file when the bit
            // areas grow, but not in what was taken.
            state.nodes.resize(header.nodeCount);
            state.taken.resize(std::size_t{header.nodeCount} * kRecordSize, 0);
            state.knownCount = 0;
            for (const FollowNode& node : state.nodes) state.knownCount += node.known ? 1 : 0;
        }
        state.haveHeader = true;

        const std::uint64_t base = RecordBase(header.nodeCount);
        const std::size_t inBlock = std::min<std::size_t>(static_cast<std::size_t>(got), need);
        const unsigned present =
            inBlock > base ? static_cast<unsigned>((inBlock - base) / kRecordSize) : 0;
        const unsigned char* now = state.block.data() + base;
        std::vector<unsigned> candidates;
        // The pass that finds nothing new: every node known, and one compare.
        const bool unchanged =
            state.knownCount == header.nodeCount &&
            std::memcmp(now, state.taken.data(), std::size_t{present} * kRecordSize) == 0;
        for (unsigned index = 0; !unchanged && index < present; ++index) {
            const std::size_t at = std::size_t{index} * kRecordSize;
            if (!state.nodes[index].known ||
                std::memcmp(now + at, state.taken.data() + at, kRecordSize) != 0) {
                candidates.push_back(index);
            }
        }
        if (!candidates.empty()) {
            TakeGuarded(state, base, candidates, ObserveNow(), pass);
            if (state.recheck.capacity() > kKeptRecheck) {
                state.recheck.clear();
                state.recheck.shrink_to_fit();
            }
        }
        RejudgeAges(state, pass);
        if (present < header.nodeCount) {
            pass.problem = FollowProblem::RecordsMissing;
            pass.message =
                Named(state, RecordsMissingText(header.nodeCount - present, header.nodeCount));
        }
        state.settled = pass.problem == FollowProblem::None && pass.held == 0;
        return pass;
    }
}
