/*
 * Turns strace text into Syscall values and replays them against a small state machine for one
 * file's locks. ReadSyscallTrace parses line by line; AnalyseUsernetTrace then picks up the file's
 * descriptor from an openat and follows it to its close, counting reads and lock checks, pairing
 * locks with unlocks and collecting broken rules as text. Arguments are compared in strace's
 * printed form, so both steps depend on its formatting and on the calls being in time order.
 */
#include "syscall_trace.h"

#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>

namespace {

// Splits "a, {b, c}, "d, e"" at its top-level commas.
std::vector<std::string> SplitArgs(const std::string& text) {
    std::vector<std::string> args;
    std::string current;
    // Commas inside brackets or quotes stay in the argument, so "5, {l_type=F_WRLCK, l_len=189}"
    // gives two arguments.
    int depth = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            current += c;
            if (c == '\\' && i + 1 < text.size()) {
                current += text[++i];
            } else if (c == '"') {
                quoted = false;
            }
            continue;
        }
        if (c == '"') quoted = true;
        if (c == '{' || c == '[' || c == '(') ++depth;
        if (c == '}' || c == ']' || c == ')') --depth;
        if (c == ',' && depth == 0) {
            args.push_back(current);
            current.clear();
            if (i + 1 < text.size() && text[i + 1] == ' ') ++i;
            continue;
        }
        current += c;
    }
    if (!current.empty()) args.push_back(current);
    return args;
}

// Yields nothing for a line that is not a finished call. For "12.5 close(7)   = 0" the time is
// 12.5, the name close, the one argument 7 and the result 0.
std::optional<Syscall> ParseLine(const std::string& line) {
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) return std::nullopt;
    Syscall call;
    call.time = std::stod(line.substr(0, space));
    const std::size_t open = line.find('(', space);
    if (open == std::string::npos || line[space + 1] == '-' || line[space + 1] == '+') {
        return std::nullopt;  // "--- SIGWINCH ... ---", "+++ exited with 0 +++"
    }
    call.name = line.substr(space + 1, open - space - 1);
    // "name(args) = result", short calls padded with spaces before the "=".
    const std::size_t equals = line.rfind(" = ");
    if (equals == std::string::npos || equals < open) return std::nullopt;  // the last exit
    // The search starts at the blank before "=" and walks left over the padding, which puts close
    // on the final ")" of the call.
    const std::size_t close = line.find_last_not_of(' ', equals);
    if (line[close] != ')') return std::nullopt;
    call.args = SplitArgs(line.substr(open + 1, close - open - 1));
    const std::string result = line.substr(equals + 3);
    if (result.empty() || result[0] == '?') return call;  // exit_group
    // Addresses come back in hex; for a failure such as "-1 EAGAIN (...)" the cut at the first
    // space leaves -1.
    call.result = result.rfind("0x", 0) == 0 ? std::stoll(result, nullptr, 16)
                                             : std::stoll(result.substr(0, result.find(' ')));
    return call;
}

// The text between "field=" and the next comma or brace: l_start in "{l_type=F_WRLCK, l_start=378,
// l_len=189}" gives "378". A field that is absent gives an empty string.
std::string FieldOf(const std::string& lockArg, const std::string& field) {
    const std::size_t at = lockArg.find(field + "=");
    if (at == std::string::npos) return "";
    const std::size_t start = at + field.size() + 1;
    return lockArg.substr(start, lockArg.find_first_of(",}", start) - start);
}

bool IsSleep(const std::string& name) {
    return name == "nanosleep" || name == "clock_nanosleep";
}

}  // namespace

std::vector<Syscall> ReadSyscallTrace(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("no trace at " + path);
    std::vector<Syscall> calls;
    for (std::string line; std::getline(in, line);) {
        if (auto call = ParseLine(line)) calls.push_back(std::move(*call));
    }
    return calls;
}

std::vector<unsigned char> TraceStringBytes(const std::string& arg) {
    std::vector<unsigned char> bytes;
    // An argument holding no quote makes end npos, end + 1 wraps to 0 and the result is empty. For
    // a string cut at the -s limit, the dots behind the closing quote are left out, so just the
    // printed bytes come back.
    const std::size_t end = arg.rfind('"');
    for (std::size_t i = 1; i + 3 < end + 1 && i < end; i += 4) {
        if (arg[i] != '\\' || arg[i + 1] != 'x') throw std::runtime_error("not -xx: " + arg);
        bytes.push_back(static_cast<unsigned char>(std::stoul(arg.substr(i + 2, 2), nullptr, 16)));
    }
    return bytes;
}

UsernetTrace AnalyseUsernetTrace(const std::vector<Syscall>& calls, const std::string& path) {
    // fallocate is listed, yet its KEEP_SIZE form on exactly the locked range is accepted by a
    // branch that comes before the lookup; moving the lookup up would report it.
    static const std::set<std::string> kWrites = {"write",     "pwrite64", "writev",
                                                  "pwritev",   "pwritev2", "ftruncate",
                                                  "fallocate", "sendfile", "copy_file_range"};
    const std::vector<unsigned char> pathBytes(path.begin(), path.end());
    UsernetTrace trace;
    std::string fd;         // the usernet file's descriptor while open
    bool held = false;      // the last of trace.locks is held now
    bool waiting = false;   // inside a run of refused lock attempts
    bool readHeld = false;  // a guarded read's shared lock is held
    std::string readRange;  // its "start/length"
    unsigned callsInRead = 0;
    // The checks at the top of the loop use the state left by earlier calls, and the branches
    // below change it afterwards. That order keeps the locking call itself out of callsInside and
    // callsInRead.
    for (const Syscall& call : calls) {
        const bool onFile = !fd.empty() && !call.args.empty() && call.args[0] == fd;
        const std::string lockType = onFile && call.name == "fcntl" && call.args.size() == 3
                                         ? FieldOf(call.args[2], "l_type")
                                         : "";
        // A wait is a run of refused write-lock attempts with sleeps between them. Refused, sleep,
        // refused, then a write to the screen counts as one failed wait; a granted attempt ends
        // the run uncounted in its own branch.
        if (waiting && !(IsSleep(call.name) || lockType == "F_WRLCK")) {
            ++trace.failedLockWaits;  // given up: the next call is something else
            waiting = false;
        }
        if (held && lockType != "F_UNLCK") trace.locks.back().callsInside.push_back(call.name);
        if (readHeld && lockType != "F_UNLCK") {
            ++callsInRead;
            if (call.name != "pread64") trace.problems.push_back(call.name + " under a read lock");
        }
        if (call.name == "openat" && call.args.size() >= 2 && call.result >= 0 &&
            TraceStringBytes(call.args[1]) == pathBytes) {
            fd = std::to_string(call.result);
            continue;
        }
        if (!onFile) continue;
        if (call.name == "close") {
            if (held) trace.problems.push_back("closed the file holding a lock");
            // The kernel may hand the same number to another file next; an empty fd stops its
            // calls from being taken for this file's.
            fd.clear();
        } else if (call.name == "pread64" && call.args.size() == 4 && call.args[2] == "189") {
            ++trace.recordReads;
        } else if (call.name == "fcntl" && call.args.size() == 3 && !lockType.empty()) {
            const std::string& command = call.args[1];
            const std::string& type = lockType;
            if (command == "F_OFD_GETLK") {
                ++trace.lockChecks;
            } else if (command != "F_OFD_SETLK") {
                // Classic F_SETLK and the blocking F_OFD_SETLKW both end up here as problems.
                trace.problems.push_back("lock call " + command);
            } else if (type == "F_RDLCK") {
                // The guarded read: a shared lock, never waited for, held
                // across one read of the record it covers.
                ++trace.lockChecks;
                if (held || readHeld) trace.problems.push_back("a read lock while holding one");
                // A refused attempt changes no state and is not a problem.
                if (call.result == 0) {
                    readHeld = true;
                    readRange =
                        FieldOf(call.args[2], "l_start") + "/" + FieldOf(call.args[2], "l_len");
                    callsInRead = 0;
                }
            } else if (type == "F_UNLCK" && readHeld) {
                if (FieldOf(call.args[2], "l_start") + "/" + FieldOf(call.args[2], "l_len") !=
                    readRange) {
                    trace.problems.push_back("unlocked another range than it read-locked");
                }
                // The unlock is not counted, so a lock, one pread64 and an unlock leave exactly 1.
                if (callsInRead != 1) trace.problems.push_back("not one read under a read lock");
                readHeld = false;
            } else if (type == "F_WRLCK") {
                if (held) trace.problems.push_back("a second lock while holding one");
                waiting = call.result != 0;
                if (call.result == 0) {
                    held = true;
                    // The unlock time stays 0 until the matching unlock fills it in.
                    trace.locks.push_back({call.time,
                                           0,
                                           std::stoull(FieldOf(call.args[2], "l_start")),
                                           std::stoull(FieldOf(call.args[2], "l_len")),
                                           {}});
                }
            } else if (type == "F_UNLCK") {
                if (!held) {
                    trace.problems.push_back("unlocked with no lock held");
                } else {
                    LockWindow& window = trace.locks.back();
                    if (FieldOf(call.args[2], "l_start") != std::to_string(window.offset) ||
                        FieldOf(call.args[2], "l_len") != std::to_string(window.length)) {
                        trace.problems.push_back("unlocked another range than it locked");
                    }
                    window.unlocked = call.time;
                    held = false;
                }
            }
        } else if (call.name == "fallocate" && held && call.args.size() == 4 &&
                   call.args[1] == "FALLOC_FL_KEEP_SIZE" &&
                   call.args[2] == std::to_string(trace.locks.back().offset) &&
                   call.args[3] == std::to_string(trace.locks.back().length)) {
            // Room on the disk for the record it holds: no byte or size changes.
        } else if (kWrites.count(call.name) != 0) {
            // Just pwrite64 under a write lock goes on; another writing call, even under the lock,
            // is reported and left out of trace.writes.
            if (call.name != "pwrite64" || !held) {
                trace.problems.push_back(call.name + " outside a record lock");
                continue;
            }
            const std::uint64_t offset = std::stoull(call.args[3]);
            const std::uint64_t length = std::stoull(call.args[2]);
            if (offset != trace.locks.back().offset || length != trace.locks.back().length) {
                trace.problems.push_back("wrote other bytes than it locked");
            }
            // Added even when the range was wrong, with the raw result, so a short or failed write
            // can be told from a full one.
            trace.writes.push_back(
                {call.time, offset, TraceStringBytes(call.args[1]), call.result});
        }
    }
    if (held || readHeld) trace.problems.push_back("still holding a lock at the end");
    return trace;
}
