/*
 * Turns the text strace writes into a list of Syscall records and judges from it what a program
 * did to one file. ReadSyscallTrace parses line by line and joins calls that strace split where
 * threads interleaved. The two analysers then walk the list in order, following the descriptors
 * that an open of the path returned: one checks the sequence of locks, reads and writes, the other
 * reports calls that could change the file. Both collect problems as text and carry on. The
 * options in StraceCommand and the parsers depend on each other, so change them together.
 */
#include "support/syscall_trace.h"

#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "support/child_process.h"

namespace {

// Splits "a, {b, c}, "d, e"" at its top-level commas.
std::vector<std::string> SplitArgs(const std::string& text) {
    std::vector<std::string> args;
    std::string current;
    int depth = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            current += c;
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string.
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
            // Drops the single space strace puts after a comma, so that arguments compare equal to
            // plain text such as "189".
            if (i + 1 < text.size() && text[i + 1] == ' ') ++i;
            continue;
        }
        current += c;
    }
    // An empty tail adds nothing, so a call without arguments gives an empty list rather than one
    // empty string.
    if (!current.empty()) args.push_back(current);
    return args;
}

// With point set, exactly one point is required as well: "12.5" passes, while "125" and "1.2.5" do
// not. That is how ParseLine tells a time from a process id.
bool AllDigits(const std::string& text, bool point) {
    if (text.empty()) return false;
    bool seenPoint = false;
    for (const char c : text) {
        if (c == '.' && point && !seenPoint) {
            seenPoint = true;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return !point || seenPoint;
}

// "name(args) = result", short calls padded with spaces before the "=".
std::optional<Syscall> ParseCall(const std::string& text) {
    const std::size_t open = text.find('(');
    if (open == std::string::npos || open == 0) return std::nullopt;
    Syscall call;
    call.name = text.substr(0, open);
    // Searches from the right, so that an earlier " = " among the arguments is not taken for the
    // result.
    const std::size_t equals = text.rfind(" = ");
    if (equals == std::string::npos || equals < open) return std::nullopt;  // the last exit
    // Walks back over the padding: in "close(3)   = 0" the search starts at index 10, the space
    // before the "=", and stops at the bracket at index 7.
    const std::size_t close = text.find_last_not_of(' ', equals);
    if (text[close] != ')') return std::nullopt;
    call.args = SplitArgs(text.substr(open + 1, close - open - 1));
    const std::string result = text.substr(equals + 3);
    // A "?" means the call never returned a value, so call.result keeps its default.
    if (result.empty() || result[0] == '?') return call;  // exit_group
    // Addresses, as mmap returns them, are hexadecimal. Other results are cut at the first space,
    // so "-1 EAGAIN (...)" gives -1.
    call.result = result.rfind("0x", 0) == 0 ? std::stoll(result, nullptr, 16)
                                             : std::stoll(result.substr(0, result.find(' ')));
    return call;
}

// The first part of a split call, held under its process id until the matching "resumed" line
// arrives.
struct Pending {
    double time = 0;
    std::string text;  // the call up to where another thread cut in
};

// One line: an optional process id (-f) and time (-ttt), then a call, a part
// of one, a signal ("--- SIGWINCH ... ---") or an exit ("+++ exited ... +++").
std::optional<Syscall> ParseLine(const std::string& line, std::map<long, Pending>& pending) {
    std::size_t at = 0;
    long pid = 0;
    double time = 0;
    // In "1234 17.5 close(3) = 0" the first pass takes 1234 as the process id and the second 17.5
    // as the time. Without an id, the first pass takes the time and the second breaks at the call.
    // The break leaves `at` on the first character of the call.
    for (int field = 0; field < 2; ++field) {
        const std::size_t space = line.find(' ', at);
        if (space == std::string::npos) break;
        const std::string token = line.substr(at, space - at);
        if (field == 0 && AllDigits(token, false)) {
            pid = std::stol(token);
        } else if (AllDigits(token, true)) {
            time = std::stod(token);
        } else {
            break;
        }
        at = space + 1;
        while (at < line.size() && line[at] == ' ') ++at;
    }
    std::string rest = line.substr(at);
    if (rest.rfind("---", 0) == 0 || rest.rfind("+++", 0) == 0) return std::nullopt;
    static const std::string kUnfinished = " <unfinished ...>";
    if (rest.size() >= kUnfinished.size() &&
        rest.compare(rest.size() - kUnfinished.size(), kUnfinished.size(), kUnfinished) == 0) {
        // One slot per id is enough, since a thread is inside at most one system call at a time.
        pending[pid] = {time, rest.substr(0, rest.size() - kUnfinished.size())};
        return std::nullopt;
    }
    if (rest.rfind("<... ", 0) == 0) {
        const std::size_t resumed = rest.find(" resumed>");
        const auto earlier = pending.find(pid);
        if (resumed == std::string::npos || earlier == pending.end()) return std::nullopt;
        // The joined call keeps the time at which it started, not the time it resumed.
        time = earlier->second.time;
        // 9 is the length of " resumed>". "fcntl(3, F_OFD_SETLK" and "<... fcntl resumed>, {...})
        // = 0" become one complete call, which ParseCall reads like an unsplit one.
        rest = earlier->second.text + rest.substr(resumed + 9);
        pending.erase(earlier);
    }
    std::optional<Syscall> call = ParseCall(rest);
    if (call) {
        call->pid = pid;
        call->time = time;
    }
    return call;
}

// Picks one value out of a printed struct flock: from "{l_type=F_RDLCK, l_start=20, l_len=5}" the
// field l_start gives "20". An argument without the field gives an empty string, which the callers
// take to mean that it is no lock argument.
std::string FieldOf(const std::string& lockArg, const std::string& field) {
    const std::size_t at = lockArg.find(field + "=");
    if (at == std::string::npos) return "";
    const std::size_t start = at + field.size() + 1;
    return lockArg.substr(start, lockArg.find_first_of(",}", start) - start);
}

bool IsSleep(const std::string& name) {
    return name == "nanosleep" || name == "clock_nanosleep";
}

// A call that only gives the process memory or takes it back, mapping no file:
// an allocator may make one at any moment (the sanitizers' always may), and it
// neither touches the usernet file nor waits on anyone.
bool IsMemoryCall(const Syscall& call) {
    static const std::set<std::string> kMemory = {"brk", "munmap", "mremap", "madvise", "mprotect"};
    if (kMemory.count(call.name) != 0) return true;
    // The fifth argument of mmap is the descriptor; -1 means that no file is mapped.
    return call.name == "mmap" && call.args.size() >= 5 && call.args[4] == "-1";
}

}  // namespace

// Returns the calls in the order they were completed in the trace. A split call therefore stands
// where it resumed, though its time is that of its start, so times need not rise from one entry to
// the next. Lines that hold no complete call are left out.
std::vector<Syscall> ReadSyscallTrace(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("no trace at " + path);
    std::vector<Syscall> calls;
    std::map<long, Pending> pending;
    for (std::string line; std::getline(in, line);) {
        if (auto call = ParseLine(line, pending)) calls.push_back(std::move(*call));
    }
    return calls;
}

// ParseLine strips the process id that -f adds and the time that -ttt adds, and TraceStringBytes
// accepts only the hex strings of -xx. Strings longer than the 256 bytes of -s are cut short in
// the trace. The traced program and its arguments go after these.
std::vector<std::string> StraceCommand(const std::string& tracePath) {
    return {STRACE_PATH, "-f", "-ttt", "-xx", "-s", "256", "-o", tracePath};
}

// strace passes on the exit status of the program it ran, so 0 shows that it could start and trace
// one here, not just that it is installed.
bool StraceWorks() {
    return RunProcess({STRACE_PATH, "-o", "/dev/null", "/bin/true"}).exitCode == 0;
}

std::vector<unsigned char> TraceStringBytes(const std::string& arg) {
    std::vector<unsigned char> bytes;
    const std::size_t end = arg.rfind('"');
    // Each byte takes four characters after the opening quote: "\x41\x42" has its closing quote at
    // index 9, so i takes 1 and 5 and the result is two bytes. Without a quote, end is npos, end +
    // 1 wraps to 0 and the loop does not run, so an argument that is no string gives no bytes. The
    // dots after the closing quote of a shortened string are ignored.
    for (std::size_t i = 1; i + 3 < end + 1 && i < end; i += 4) {
        if (arg[i] != '\\' || arg[i + 1] != 'x') throw std::runtime_error("not -xx: " + arg);
        bytes.push_back(static_cast<unsigned char>(std::stoul(arg.substr(i + 2, 2), nullptr, 16)));
    }
    return bytes;
}

// A small state machine over the calls. It follows one descriptor and at most one write lock and
// one read lock, and the flags below carry the state from call to call. Checks that concern calls
// on anything at all come first in the loop; those that concern only the usernet file follow the
// onFile test.
UsernetTrace AnalyseUsernetTrace(const std::vector<Syscall>& calls, const std::string& path) {
    static const std::set<std::string> kWrites = {"write",     "pwrite64", "writev",
                                                  "pwritev",   "pwritev2", "ftruncate",
                                                  "fallocate", "sendfile", "copy_file_range"};
    const std::vector<unsigned char> pathBytes(path.begin(), path.end());
    UsernetTrace trace;
    std::string fd;         // the usernet file's descriptor while open
    bool held = false;      // the last of trace.locks is held now
    bool waiting = false;   // inside a run of refused lock attempts
    bool paused = false;    // and it paused since the last one: what it does
                            // before the next (it shows the wait) goes on with it
    bool readHeld = false;  // a guarded read's shared lock is held
    std::string readRange;  // its "start/length"
    unsigned callsInRead = 0;
    for (const Syscall& call : calls) {
        // Skipped before any state is looked at, so that an allocation neither ends a wait nor
        // counts as a call made under a lock.
        if (IsMemoryCall(call)) continue;
        const bool onFile = !fd.empty() && !call.args.empty() && call.args[0] == fd;
        const std::string lockType = onFile && call.name == "fcntl" && call.args.size() == 3
                                         ? FieldOf(call.args[2], "l_type")
                                         : "";
        // A refused lock, a sleep and another attempt are one run, however often they repeat.
        // Refused, sleep, refused, close counts one failed wait, at the close, because no sleep
        // followed the last refusal. Each new attempt clears paused, so the run must sleep again
        // to go on.
        if (waiting && !paused && !(IsSleep(call.name) || lockType == "F_WRLCK")) {
            ++trace.failedLockWaits;  // given up: the next call is something else
            waiting = false;
        }
        if (!fd.empty() && call.name == "mmap" && call.args.size() >= 5 && call.args[4] == fd) {
            trace.problems.push_back("mapped the usernet file");
        }
        if (waiting && IsSleep(call.name)) paused = true;
        // Runs before the lock state changes below, so the call that takes the lock is not listed
        // inside its own window; the unlock is left out by the type test.
        if (held && lockType != "F_UNLCK") trace.locks.back().callsInside.push_back(call.name);
        if (readHeld && lockType != "F_UNLCK") {
            ++callsInRead;
            if (call.name != "pread64") trace.problems.push_back(call.name + " under a read lock");
        }
        // The path is compared byte for byte, so it has to be spelled as the program passed it to
        // openat. A failed open is ignored.
        if (call.name == "openat" && call.args.size() >= 2 && call.result >= 0 &&
            TraceStringBytes(call.args[1]) == pathBytes) {
            fd = std::to_string(call.result);
            continue;
        }
        if (!onFile) continue;
        if (call.name == "close") {
            if (held) trace.problems.push_back("closed the file holding a lock");
            // Forgotten at once, since the kernel may give the same number to another file next.
            fd.clear();
        } else if (call.name == "pread64" && call.args.size() == 4 && call.args[2] == "189") {
            // The third argument is the number of bytes asked for, so a read that returned fewer
            // counts too.
            ++trace.recordReads;
        } else if (call.name == "fcntl" && call.args.size() == 3 && !lockType.empty()) {
            const std::string& command = call.args[1];
            const std::string& type = lockType;
            if (command == "F_OFD_GETLK") {
                ++trace.lockChecks;
            } else if (command != "F_OFD_SETLK") {
                // Only the open-file-description commands that do not wait are accepted. The
                // classic F_SETLK and the waiting F_OFD_SETLKW both end up here.
                trace.problems.push_back("lock call " + command);
            } else if (type == "F_RDLCK") {
                // The guarded read: a shared lock, never waited for, held
                // across one read of the record it covers.
                ++trace.lockChecks;
                if (held || readHeld) trace.problems.push_back("a read lock while holding one");
                if (call.result == 0) {
                    // A refused read lock has been counted as a check above but opens no guarded
                    // read.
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
                // Both a lock released without a read and a lock that covered two calls are
                // reported.
                if (callsInRead != 1) trace.problems.push_back("not one read under a read lock");
                readHeld = false;
            } else if (type == "F_WRLCK") {
                if (held) trace.problems.push_back("a second lock while holding one");
                // A refusal starts or continues a wait, and a success ends it.
                waiting = call.result != 0;
                paused = false;
                if (call.result == 0) {
                    held = true;
                    // The 0 is the unlock time, filled in when the matching F_UNLCK comes. As only
                    // one write lock is expected at a time, trace.locks.back() is the held one for
                    // as long as held is true.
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
            // Of the calls in kWrites only pwrite64 is accepted, and only under the lock. It names
            // its own offset, which can be compared with the locked range.
            if (call.name != "pwrite64" || !held) {
                trace.problems.push_back(call.name + " outside a record lock");
                continue;
            }
            const std::uint64_t offset = std::stoull(call.args[3]);
            const std::uint64_t length = std::stoull(call.args[2]);
            if (offset != trace.locks.back().offset || length != trace.locks.back().length) {
                trace.problems.push_back("wrote other bytes than it locked");
            }
            // Recorded even when the range did not match, with the result, so a test can look at
            // the bytes and at a short or failed write.
            trace.writes.push_back(
                {call.time, offset, TraceStringBytes(call.args[1]), call.result});
        }
    }
    if (held || readHeld) trace.problems.push_back("still holding a lock at the end");
    return trace;
}

namespace {

// The open flags that let a descriptor change the file.
bool OpensForWriting(const std::string& flags) {
    // Flags are printed joined, as in "O_RDWR|O_CLOEXEC", so a search for each name inside the
    // text is enough.
    for (const char* flag : {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "O_APPEND"}) {
        if (flags.find(flag) != std::string::npos) return true;
    }
    return false;
}

// The string argument, decoded, when it is one (-xx prints every string in hex).
std::vector<unsigned char> StringArg(const std::string& arg) {
    // Numbers and names such as AT_FDCWD do not start with a quote and give no bytes, which lets
    // callers pass arguments of whatever sort.
    if (arg.size() < 2 || arg[0] != '"') return {};
    try {
        return TraceStringBytes(arg);
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

ReadOnlyTrace AnalyseReadOnlyTrace(const std::vector<Syscall>& calls, const std::string& path) {
    // Calls that change a file through a descriptor, that descriptor first
    // (for sendfile, copy_file_range and splice: the one written to).
    static const std::set<std::string> kWritesFirst = {"write",     "pwrite64", "writev",
                                                       "pwritev",   "pwritev2", "ftruncate",
                                                       "fallocate", "fchmod",   "fchown"};
    static const std::set<std::string> kWritesOutFd = {"sendfile", "copy_file_range", "splice"};
    // Calls that change what a path names, the path as their first string.
    static const std::set<std::string> kPathChanges = {
        "rename",   "renameat", "renameat2", "unlink",    "unlinkat",  "truncate",  "chmod",
        "fchmodat", "chown",    "fchownat",  "lchown",    "utimensat", "utimes",    "utime",
        "link",     "linkat",   "symlink",   "symlinkat", "setxattr",  "lsetxattr", "removexattr"};
    static const std::set<std::string> kReads = {"read", "pread64", "readv", "preadv", "preadv2"};
    const std::vector<unsigned char> pathBytes(path.begin(), path.end());
    ReadOnlyTrace trace;
    std::set<std::string> fds;  // the descriptors open on the file now
    // Writes the call back in strace's form for the report, for example "ftruncate(3, 0) = 0".
    auto line = [](const Syscall& call) {
        std::string text = call.name + "(";
        for (std::size_t i = 0; i < call.args.size(); ++i) text += (i ? ", " : "") + call.args[i];
        return text + ") = " + std::to_string(call.result);
    };
    for (const Syscall& call : calls) {
        if ((call.name == "open" || call.name == "openat") && call.result >= 0) {
            // openat has a directory descriptor before the path; in both calls the flags follow
            // the path.
            const std::size_t pathArg = call.name == "open" ? 0 : 1;
            if (call.args.size() > pathArg + 1 && StringArg(call.args[pathArg]) == pathBytes) {
                ++trace.opens;
                if (OpensForWriting(call.args[pathArg + 1])) trace.problems.push_back(line(call));
                // Followed even after a writing open was reported, so that later writes through
                // the descriptor are reported too.
                fds.insert(std::to_string(call.result));
            }
            continue;
        }
        if (kPathChanges.count(call.name) != 0) {
            // Looks at each argument, because calls such as rename take two paths and the file may
            // be either. The result is not looked at, so an attempt that failed is reported as
            // well. The break keeps it to one problem a call.
            for (const std::string& arg : call.args) {
                if (StringArg(arg) == pathBytes) {
                    trace.problems.push_back(line(call));
                    break;
                }
            }
            continue;
        }
        if (call.args.empty()) continue;
        const bool first = fds.count(call.args[0]) != 0;
        if (call.name == "close" && first) {
            fds.erase(call.args[0]);
        } else if (call.name == "dup" || call.name == "dup2" || call.name == "dup3" ||
                   (call.name == "fcntl" && call.args.size() >= 2 &&
                    call.args[1].rfind("F_DUPFD", 0) == 0)) {
            // A duplicate reaches the same file, so it is followed like the original. The prefix
            // test on F_DUPFD also takes in F_DUPFD_CLOEXEC.
            if (first && call.result >= 0) fds.insert(std::to_string(call.result));
        } else if (first && kReads.count(call.name) != 0) {
            ++trace.reads;
        } else if (first && kWritesFirst.count(call.name) != 0) {
            trace.problems.push_back(line(call));
        } else if (kWritesOutFd.count(call.name) != 0) {
            // sendfile(out, in, ...), copy_file_range(in, off, out, ...), splice(in, off, out, ...)
            const std::size_t out = call.name == "sendfile" ? 0 : 2;
            // Here the descriptor written to may be the third argument, so `first` would not do.
            // Copying out of the file is no problem.
            if (call.args.size() > out && fds.count(call.args[out]) != 0) {
                trace.problems.push_back(line(call));
            }
        } else if (first && call.name == "flock") {
            trace.problems.push_back(line(call));
        } else if (first && call.name == "fcntl" && call.args.size() == 3 &&
                   call.args[2].find("F_WRLCK") != std::string::npos) {
            // Has to come before the next branch, which would otherwise file the write lock among
            // the permitted ones.
            trace.problems.push_back(line(call));
        } else if (first && call.name == "fcntl" && call.args.size() == 3 &&
                   !FieldOf(call.args[2], "l_type").empty()) {
            // Read locks and unlocks are kept as text such as "F_OFD_SETLK F_RDLCK", for the
            // caller to judge.
            trace.locks.push_back(call.args[1] + " " + FieldOf(call.args[2], "l_type"));
        } else if (call.name == "mmap" && call.args.size() >= 5 && fds.count(call.args[4]) != 0 &&
                   call.args[2].find("PROT_WRITE") != std::string::npos &&
                   call.args[3].find("MAP_SHARED") != std::string::npos) {
            // Only a mapping that is both writable and shared carries changes back to the file; a
            // private one keeps them in the process.
            trace.problems.push_back(line(call));
        }
    }
    return trace;
}
