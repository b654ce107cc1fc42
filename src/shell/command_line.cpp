#include <cstdio>
#include <cstring>
#include <string>

#include "app/product.h"
#include "shell/startup.h"
#include "usernet/write_trail.h"

namespace {

constexpr const char* kUsage =
    "usage: korvane2 [--trail FILE] [--help | --version]\n"
    "Shows every node of the usernet file named in ./korvane2.ini; on the first run,\n"
    "when that file is missing, asks for the settings first.\n"
    "\n"
    "  --trail FILE  also append every record written as a JSON line to FILE\n"
    "                (each write goes to the system log in any case)\n"
    "\n"
    "Keys on the selected node, each asking first: X drop to DOS now, W drop after\n"
    "the call, O take offline, R recycle, M send a message; U undoes the last write.\n";

}  // namespace

int KorvaneMain(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("korvane2 %s\n", kProductVersion);
        return 0;
    }
    TrailSetProgram("korvane2");
    if (argc == 3 && std::strcmp(argv[1], "--trail") == 0) {
        std::string error;
        if (!TrailOpenFile(argv[2], error)) {
            std::fprintf(stderr, "korvane2: %s: %s\n", argv[2], error.c_str());
            return 64;
        }
        argc = 1;
    }
    if (argc == 1) return RunKorvane();
    std::fputs(kUsage, stderr);
    return 64;
}
