// The suite's reader of strace's output on traces written out by hand: the
// line forms strace prints, and what counts as writing to a file that must
// only be read.
#include "support/syscall_trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace {

// "/f" as -xx prints it.
const std::string kPath = "/f";
// The doubled backslashes keep the escapes as text: ten characters, quotes included. Traces get
// this form, while the analysers are given the plain kPath.
const std::string kPathArg = "\"\\x2f\\x66\"";

// The reader takes a path, so the text goes through a real file. Each call writes the same name
// again, so a result has to be complete before the next call.
std::vector<Syscall> Parse(const TempDir& dir, const std::string& text) {
    const std::string path = dir.File("trace");
    WriteBytes(path, std::vector<unsigned char>(text.begin(), text.end()));
    return ReadSyscallTrace(path);
}

TEST(SyscallTraceTest, ReadsEveryLineFormAndJoinsCallsOtherThreadsCut) {
    TempDir dir;
    // The first four lines show the possible starts of a line: nothing, a time, a pid, and a pid
    // with a time.
    const std::vector<Syscall> calls = Parse(
        dir, "openat(AT_FDCWD, " + kPathArg + ", O_RDONLY) = 3\n" +
                 "1700000000.250000 pread64(3, \"\\x41\", 1, 0) = 1\n" + "41 close(3) = 0\n" +
                 "41 1700000001.500000 ppoll([{fd=0, events=POLLIN}], 1, NULL, NULL, 8 "
                 "<unfinished ...>\n" +
                 "42 1700000001.600000 futex(0x1, FUTEX_WAKE, 1) = 0\n" +
                 "41 1700000001.700000 <... ppoll resumed>) = 1 ([{fd=0, revents=POLLIN}])\n" +
                 "41 1700000002.000000 --- SIGTERM {si_signo=SIGTERM} ---\n" +
                 "41 1700000002.100000 +++ exited with 0 +++\n");
    // Eight lines make five calls: the two halves of ppoll count as one, and the signal and exit
    // lines are not calls.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].name, "openat");
    EXPECT_EQ(calls[0].result, 3);
    EXPECT_EQ(TraceStringBytes(calls[0].args[1]), std::vector<unsigned char>({'/', 'f'}));
    EXPECT_EQ(calls[1].name, "pread64");
    EXPECT_DOUBLE_EQ(calls[1].time, 1700000000.25);
    EXPECT_EQ(calls[2].pid, 41);
    // Calls come in the order they finished: futex started after ppoll but is listed before it.
    EXPECT_EQ(calls[3].name, "futex");
    EXPECT_EQ(calls[3].pid, 42);
    // The cut call, whole, at the time it started.
    EXPECT_EQ(calls[4].name, "ppoll");
    EXPECT_EQ(calls[4].pid, 41);
    EXPECT_DOUBLE_EQ(calls[4].time, 1700000001.5);
    // Commas inside brackets and braces do not split: the list, 1, NULL, NULL and 8 make five
    // arguments.
    EXPECT_EQ(calls[4].args.size(), 5u);
    // The result stands on the resumed line, and the list in parentheses after it is not part of
    // the number.
    EXPECT_EQ(calls[4].result, 1);
}

TEST(SyscallTraceTest, ReadOnlyMeansNoWriteOfAnyKind) {
    const std::string open = "openat(AT_FDCWD, " + kPathArg + ", O_RDONLY|O_CLOEXEC) = 3\n";
    struct Case {
        const char* what;
        std::string calls;  // after the file is open read-only on 3
        bool problem;
    };
    // Descriptors are followed by number: 7 stands for the file after dup2, and 3 no longer does
    // after close. A shared fcntl lock is allowed, but flock is a problem even when shared.
    const Case cases[] = {
        {"reads and a shared lock",
         "pread64(3, \"\\x41\", 1, 0) = 1\n"
         "fcntl(3, F_OFD_SETLK, {l_type=F_RDLCK, l_whence=SEEK_SET, "
         "l_start=0, l_len=189}) = 0\n",
         false},
        {"a write on another file", "write(1, \"\\x41\", 1) = 1\n", false},
        {"after close the number is another file's", "close(3) = 0\nwrite(3, \"\\x41\", 1) = 1\n",
         false},
        {"opened for writing", "openat(AT_FDCWD, " + kPathArg + ", O_RDWR) = 4\n", true},
        {"pwrite", "pwrite64(3, \"\\x41\", 1, 0) = 1\n", true},
        {"ftruncate", "ftruncate(3, 0) = 0\n", true},
        {"through a copy of the descriptor", "dup2(3, 7) = 7\nwrite(7, \"\\x41\", 1) = 1\n", true},
        {"a write lock",
         "fcntl(3, F_SETLKW, {l_type=F_WRLCK, l_whence=SEEK_SET, l_start=0, "
         "l_len=0}) = 0\n",
         true},
        {"flock", "flock(3, LOCK_SH) = 0\n", true},
        {"a writable shared map",
         "mmap(NULL, 4096, PROT_READ|PROT_WRITE, MAP_SHARED, 3, 0) = "
         "0x7f0000000000\n",
         true},
        {"renamed over", "rename(\"\\x2f\\x67\", " + kPathArg + ") = 0\n", true},
        {"removed", "unlink(" + kPathArg + ") = 0\n", true},
        {"sent into", "sendfile(3, 5, NULL, 10) = 10\n", true},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const ReadOnlyTrace trace = AnalyseReadOnlyTrace(Parse(dir, open + c.calls), kPath);
        // The open put before every case counts as one; only the case opened for writing adds a
        // second.
        EXPECT_EQ(trace.opens, c.calls.find("openat") == std::string::npos ? 1u : 2u) << c.what;
        // Checks only whether a problem was reported, not its wording or how many there were.
        EXPECT_EQ(!trace.problems.empty(), c.problem) << c.what;
    }
}

// A commit's lock window as the monitor's trace shows it, with what an
// allocator may do inside it: anonymous memory calls are left out of the
// window (and do not end a lock wait); a map of the file itself is a problem.
TEST(SyscallTraceTest, LockWindowLeavesOutMemoryCallsButNotAMapOfTheFile) {
    const std::string open = "openat(AT_FDCWD, " + kPathArg + ", O_RDWR) = 3\n";
    // Same range as the lock below, so the refusal and the later success belong to one wait.
    const std::string refused =
        "fcntl(3, F_OFD_SETLK, {l_type=F_WRLCK, l_whence=SEEK_SET, l_start=200, l_len=189}) = "
        "-1 EAGAIN (Resource temporarily unavailable)\n";
    const std::string lock =
        "fcntl(3, F_OFD_SETLK, {l_type=F_WRLCK, l_whence=SEEK_SET, l_start=200, l_len=189}) = 0\n";
    const std::string unlock =
        "fcntl(3, F_OFD_SETLK, {l_type=F_UNLCK, l_whence=SEEK_SET, l_start=200, l_len=189}) = 0\n";
    const std::string anonymous =
        "mmap(NULL, 65536, PROT_READ|PROT_WRITE, MAP_PRIVATE|MAP_ANONYMOUS, -1, 0) = "
        "0x7f0000000000\n";
    TempDir dir;
    const UsernetTrace trace = AnalyseUsernetTrace(
        Parse(dir, open + refused + anonymous +
                       "nanosleep({tv_sec=0, tv_nsec=10000000}, NULL) = 0\n" + lock +
                       "pread64(3, \"\\x41\", 189, 200) = 189\n" + anonymous +
                       "brk(0x5600000) = 0x5600000\n" + "munmap(0x7f0000000000, 65536) = 0\n" +
                       "pwrite64(3, \"\\x41\", 189, 200) = 189\n" + unlock),
        kPath);
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(trace.problems.empty()) << trace.problems.front();
    // The refused try was followed by a lock that was had, so the wait did not fail, although a
    // memory call came between them.
    EXPECT_EQ(trace.failedLockWaits, 0u);
    ASSERT_EQ(trace.locks.size(), 1u);
    // Five calls lie between lock and unlock; mmap, brk and munmap concern anonymous memory and
    // drop out, leaving the read and the write in order.
    EXPECT_EQ(trace.locks[0].callsInside, (std::vector<std::string>{"pread64", "pwrite64"}));

    // Here mmap names descriptor 3, the file itself. Even a map that can only be read is a
    // problem, and it stays in the window's list.
    const UsernetTrace mapped = AnalyseUsernetTrace(
        Parse(dir, open + lock +
                       "mmap(NULL, 4096, PROT_READ, MAP_SHARED, 3, 0) = 0x7f0000000000\n" + unlock),
        kPath);
    ASSERT_EQ(mapped.problems.size(), 1u);
    EXPECT_EQ(mapped.problems[0], "mapped the usernet file");
    EXPECT_EQ(mapped.locks[0].callsInside, (std::vector<std::string>{"mmap"}));
}

}  // namespace
