/*
 * Plays a set of nodes: at a steady rate it picks one at random, locks its record, reads it, gives
 * it a new state, writes it back and unlocks it. Every wait, for a lock or for the next update, is
 * also a wait for a stop signal, so the loop ends between updates and never with a record locked.
 * The last image written for each node is kept in memory and goes to the log after the file is
 * closed.
 */
#include <chrono>
#include <fstream>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "commands.h"
#include "sim_file.h"
#include "sim_stamp.h"
#include "stop_signals.h"

namespace {

// Pause between two tries for a lock that is taken.
constexpr double kLockRetrySeconds = 0.01;

const std::vector<std::string> kNames = {
    "JOHN SMITH", "MARY JONES", "ANN LEE",  "BOB MILLER", "KIM PARK",  "OLE HANSEN",
    "RITA GOMEZ", "TOM BAKER",  "SUE CHAN", "RAJ PATEL",  "EVA NOVAK", "LIU WEI",
};
const std::vector<std::string> kCities = {
    "DENVER CO",   "OSLO", "AUSTIN TX", "TORONTO ON", "LEEDS",
    "PORTLAND OR", "BRNO", "PERTH WA",  "BOSTON MA",  "LYON",
};
const std::vector<std::string> kOperations = {
    "Reading messages",        "Downloading PCB151.ZIP", "Playing LORD",
    "Writing a reply",         "Browsing file area 3",   "Checking new mail",
    "Chatting with the sysop", "Uploading NEWS.TXT",     "Running door TW2002",
    "Idle at main menu",
};

// With --short: at most 9, 8 and 12 characters, so that the longest line
// ("Node 8: " + a 16-character status + these + "No Message") is 71 long.
const std::vector<std::string> kShortNames = {"ANN LEE",  "BOB KING", "KIM PARK", "LIU WEI",
                                              "OLE BERG", "SUE CHAN", "TOM HALL", "EVA NOVAK"};
const std::vector<std::string> kShortCities = {"OSLO", "LEEDS", "BRNO", "LYON", "PERTH", "BERN"};
const std::vector<std::string> kShortOperations = {"Reading mail", "Playing LORD", "Uploading",
                                                   "Downloading",  "In a door",    "Main menu"};

// The list must not be empty: size() - 1 would wrap round to a huge index. RunRun tests its node
// list before it calls this.
template <typename T>
const T& Pick(std::mt19937& random, const std::vector<T>& items) {
    return items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(random)];
}

// A new state for node k, as a node writes it when its caller moves on. With a
// pager, only that node pages the sysop, in about one update in four.
NodeStatus NextStatus(std::mt19937& random, unsigned k, unsigned pager) {
    std::vector<NodeStatus> statuses(kNamedStatuses.begin(), kNamedStatuses.end());
    if (pager == 0) return Pick(random, statuses);
    if (k == pager && std::bernoulli_distribution(0.25)(random)) return NodeStatus::PagingSysOp;
    // Removed for the pager too, so its chance to page stays at the one in four drawn above and
    // gains nothing from the even pick below.
    std::erase(statuses, NodeStatus::PagingSysOp);
    return Pick(random, statuses);
}

// Changes the record in place, so whatever is not set here keeps the value read from the file. The
// order matters: StampMessage is handed the record, so status, name, city and operation must have
// their new values before the message is made.
void NextState(std::mt19937& random, unsigned k, const RunOptions& options, std::uint32_t sequence,
               NodeRecord& record) {
    const NodeStatus status = NextStatus(random, k, options.pager);
    record.status = static_cast<UCHAR>(status);
    // With no caller, the name, city and operation are stored empty.
    const bool idle = status == NodeStatus::NoCaller || status == NodeStatus::Offline;
    const bool s = options.shortTexts;
    StoreFieldText(record.name, sizeof record.name,
                   idle ? "" : Pick(random, s ? kShortNames : kNames));
    StoreFieldText(record.city, sizeof record.city,
                   idle ? "" : Pick(random, s ? kShortCities : kCities));
    StoreFieldText(record.operation, sizeof record.operation,
                   idle ? "" : Pick(random, s ? kShortOperations : kOperations));
    StoreFieldText(record.message, sizeof record.message,
                   s ? std::string() : StampMessage(k, record, sequence));
    record.mailWaiting = std::bernoulli_distribution(0.2)(random) ? 1 : 0;
    record.lastUpdate = TimeOfDayNow();
}

// Waits for node k's lock, giving up when a stop signal arrives.
bool LockOrStop(const SimFile& file, unsigned k, const sigset_t& stop, bool& stopped) {
    // Tries again and again instead of blocking in the lock call, so that a stop signal is noticed
    // while another process holds the record. False is returned only together with stopped set.
    while (!LockRecord(file, k, false)) {
        if (WaitForStopSignal(stop, kLockRetrySeconds)) {
            stopped = true;
            return false;
        }
    }
    return true;
}

// What a node wrote last, for the log.
struct LastWrite {
    std::uint32_t sequence = 0;
    std::int64_t microseconds = 0;  // wall clock, taken under the lock
    RecordImage image{};
};

// The system clock, so that the times can be compared with those other processes take; the steady
// clock that paces the run has no shared starting point.
std::int64_t MicrosecondsNow() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string Hex(const RecordImage& image) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : image) {
        // High half first: the byte 0x4F becomes "4f".
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

// "updates N", then "node K seq S time MICROSECONDS IMAGE_HEX" for each node
// written, so a test can tell the simulator's bytes from anyone else's.
bool WriteLog(const std::string& path, std::uint64_t updates,
              const std::vector<std::optional<LastWrite>>& last) {
    std::ofstream log(path, std::ios::trunc);
    log << "updates " << updates << '\n';
    // Entry 0 is unused because nodes count from 1, and nodes that were never written have no
    // value and are skipped.
    for (std::size_t k = 1; k < last.size(); ++k) {
        if (!last[k]) continue;
        log << "node " << k << " seq " << last[k]->sequence << " time " << last[k]->microseconds
            << ' ' << Hex(last[k]->image) << '\n';
    }
    // Flushed here so that a write error, such as a full disk, still shows in the result; the
    // destructor would drop it.
    return static_cast<bool>(log.flush());
}

}  // namespace

int RunRun(const RunOptions& options) {
    // Written as a negation so that a NaN is refused as well.
    if (!(options.rate > 0)) {
        Complain("--rate must be above 0");
        return kExitBadValue;
    }
    const sigset_t stop = BlockStopSignals();
    SimFile file;
    if (int rc = OpenSimFile(options.file, true, file); rc != kExitOk) return rc;

    // All node numbers are checked before the first update, so a bad one leaves the file
    // unchanged.
    for (unsigned k : options.nodes) {
        if (!CheckNode(file, k)) {
            CloseSimFile(file);
            return kExitBadValue;
        }
    }
    if (options.pager != 0) {
        if (!CheckNode(file, options.pager)) {
            CloseSimFile(file);
            return kExitBadValue;
        }
    }
    std::vector<unsigned> nodes = options.nodes;
    if (nodes.empty()) {
        nodes.resize(file.header.nodeCount);
        std::iota(nodes.begin(), nodes.end(), 1u);
    }
    // One more than the node count, so that a node number is its own index.
    std::vector<std::optional<LastWrite>> last(file.header.nodeCount + 1);
    std::uint64_t updates = 0;

    // With the same seed, options and node count the draws repeat, though the times written still
    // differ.
    std::mt19937 random(options.seed ? *options.seed : std::random_device{}());
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    const auto remaining = [&] { return options.seconds - elapsed(); };

    int rc = kExitOk;
    bool stopped = false;
    for (std::uint32_t sequence = 1; !stopped; ++sequence) {
        if (options.seconds > 0 && remaining() <= 0) break;
        // A file of no nodes has nothing to pick from; the loop then only keeps time until it is
        // stopped.
        if (!nodes.empty()) {
            const unsigned k = Pick(random, nodes);
            if (!LockOrStop(file, k, stop, stopped)) break;
            NodeRecord record{};
            // Read under the lock, so the two bytes no one interprets stay as they were.
            const bool ok =
                ReadRecord(file, k, record) &&
                (NextState(random, k, options, sequence, record), WriteRecord(file, k, record));
            // Noted before the unlock, so no other process that honours the lock can write between
            // the update and its logged time.
            if (ok) {
                ++updates;
                last[k] = LastWrite{sequence, MicrosecondsNow(), EncodeNodeRecord(record)};
            }
            UnlockRecord(file, k);
            if (!ok) {
                Complain(options.file + ": cannot update node " + std::to_string(k));
                rc = kExitFailure;
                break;
            }
        }
        // Paced by the clock, so the time an update takes does not slow the rate.
        double wait = sequence / options.rate - elapsed();
        // At a rate of 5, update 10 is followed by a wait until 2.0 s after the start: 0.3 s if
        // 1.7 s have passed, none if the run is late, which lets it catch up. A limited run never
        // waits past its end.
        if (options.seconds > 0) wait = std::min(wait, std::max(remaining(), 0.0));
        if (wait > 0 && WaitForStopSignal(stop, wait)) stopped = true;
    }
    CloseSimFile(file);
    // The log is also written after a stop signal or a failed update, with the updates that did
    // succeed.
    if (!options.log.empty() && !WriteLog(options.log, updates, last)) {
        Complain(options.log + ": cannot write the log");
        rc = kExitFailure;
    }
    return rc;
}
