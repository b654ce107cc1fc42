#include <cstdio>
#include <cstring>

#include "app/product.h"
#include "shell/startup.h"

namespace {

constexpr const char* kUsage =
    "usage: korvane2 [--help | --version]\n"
    "Shows every node of the usernet file named in ./korvane2.ini; on the first run,\n"
    "when that file is missing, asks for the settings first.\n";

}  // namespace

int KorvaneMain(int argc, char** argv) {
    if (argc == 1) return RunKorvane();
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("korvane2 %s\n", kProductVersion);
        return 0;
    }
    std::fputs(kUsage, stderr);
    return 64;
}
