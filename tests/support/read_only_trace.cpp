// The trace reader for the tests that are not C++.
//
//   read_only_trace --command TRACE   prints the strace command line that
//                                     writes TRACE, one argument a line
//   read_only_trace TRACE PATH        what that trace says of the file at PATH,
//                                     which the traced program must only read:
//                                     "opens N", "reads N" and one "problem:
//                                     CALL" line for each call that wrote to
//                                     it in any way; exit 0 when there is
//                                     none, 1 when there is
//
// Exit 2 on a usage error or a trace that cannot be read.
#include <cstdio>
#include <exception>
#include <string>

#include "support/syscall_trace.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: read_only_trace --command TRACE | TRACE PATH\n");
        return 2;
    }
    if (std::string(argv[1]) == "--command") {
        for (const std::string& arg : StraceCommand(argv[2])) std::printf("%s\n", arg.c_str());
        return 0;
    }
    try {
        const ReadOnlyTrace trace = AnalyseReadOnlyTrace(ReadSyscallTrace(argv[1]), argv[2]);
        std::printf("opens %u\nreads %u\n", trace.opens, trace.reads);
        for (const std::string& problem : trace.problems)
            std::printf("problem: %s\n", problem.c_str());
        return trace.problems.empty() ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "read_only_trace: %s\n", e.what());
        return 2;
    }
}
