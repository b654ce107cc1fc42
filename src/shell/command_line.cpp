/*
 * Parses the command line and picks one of three outcomes: print help or the version, run the host
 * list, or run the node monitor. Monitor options are stored in g_app and the write layer as they
 * are met, and RunKorvane starts only after the whole line has been accepted and the trail file,
 * if asked for, has been opened. Bad arguments, an unreadable hosts file and a trail that cannot
 * be opened all end with status 64, before any window code is called from here.
 */
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/app_state.h"
#include "app/product.h"
#include "hosts/hosts_file.h"
#include "platform/dos/doscalls.h"
#include "shell/host_list.h"
#include "shell/node_action_texts.h"
#include "shell/startup.h"
#include "usernet/write_trail.h"

namespace {

// 0 to 1440 in decimal digits only.
bool ParseMinutes(const char* text, unsigned& minutes) {
    // Four characters are enough for 1440 and keep the sum below 10000, so it cannot overflow. The
    // limit counts leading zeros: "0030" gives 30, but "00030" is refused.
    if (*text == '\0' || std::strlen(text) > 4) return false;
    unsigned value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        // Shifts the earlier digits up one place: "45" goes 0, 4, 45.
        value = value * 10 + static_cast<unsigned>(*p - '0');
    }
    if (value > 1440) return false;
    // Written only on success, so the caller's value is untouched when the text is refused.
    minutes = value;
    return true;
}

constexpr const char* kUsage =
    "usage: korvane2 [--scan] [--read-only] [--hung-after MIN] [--trail FILE]\n"
    "                [--help | --version]\n"
    "       korvane2 --hosts FILE\n";

// Ends in the middle of a sentence that the action lines carry on, so the three parts must be
// printed in order with nothing between them.
constexpr const char* kHelpStart =
    "usage: korvane2 [--scan] [--read-only] [--hung-after MIN] [--trail FILE]\n"
    "                [--help | --version]\n"
    "       korvane2 --hosts FILE\n"
    "Shows every node of the usernet file named in ./korvane2.ini; on the first run,\n"
    "when that file is missing, asks for the settings first.\n"
    "\n"
    "  --scan        read every node on each tick (one read of the whole file),\n"
    "                not one node a tick: for a host with more nodes than a pass\n"
    "                of a few seconds covers\n"
    "  --read-only   watch only: open the usernet file for reading and never\n"
    "                write it (a second screen); the actions are greyed\n"
    "  --hung-after MIN  show a node with a caller whose record is more than MIN\n"
    "                minutes old (by its time of day) as probably hung: 0 to 1440,\n"
    "                default 30, 0 never\n"
    "  --hosts FILE  instead, the host list: one line per host the YAML hosts\n"
    "                FILE names, from each exporter's summaries; Enter shows a\n"
    "                host's nodes (read-only), N the next host with a page\n"
    "  --trail FILE  also append every record written as a JSON line to FILE\n"
    "                (each write goes to the system log in any case)\n"
    "\n"
    "Keys in the node list:\n"
    "  Up Down PgUp PgDn Home End   select a node       Left Right   scroll sideways\n"
    "  Enter (or a double click)    edit the node       mouse wheel  scroll the list\n"
    "  N       next node that needs the sysop (paging, then a pending drop)\n"
    "  G, 1-9  go to a node by its number (a digit starts the number)\n"
    "  Alt+S Settings   Alt+X or F3 Quit   Alt+H Help   Alt+A About\n"
    "  F10 or Alt+O the menu   Alt+Space the window's menu   Alt+F4 close\n"
    "  F1 or ?  the Keys window: every key, search, filter, sort and tags\n"
    "  /  search   \\ or F  filter by text   C P D  callers, needs the sysop, down\n"
    "  S  sort   I  turn the order round   Space  tag   A  tag all shown   Z  untag\n"
    "Keys on the selected node (or the tagged nodes), each asking first (No is\n";
// Between the two: the actions' keys, from their table (HelpActionLines).
constexpr const char* kHelpEnd =
    "In dialogs: Tab and Shift+Tab move, Space toggles, Enter is OK, Esc cancels.\n"
    "\n"
    "See man korvane2 for the rest.\n";

}  // namespace

int KorvaneMain(int argc, char** argv) {
    // Recognised only as the sole argument; beside other options, --help and --version reach the
    // loop below and are refused as unknown.
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs((kHelpStart + HelpActionLines() + kHelpEnd).c_str(), stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("korvane2 %s\n", kProductVersion);
        return 0;
    }
    // Only the first position counts: after another option, --hosts falls through to the loop and
    // is refused.
    if (argc >= 2 && std::strcmp(argv[1], "--hosts") == 0) {
        // The host list takes no other option: it reads no usernet file.
        if (argc != 3) {
            std::fputs("korvane2: --hosts takes one hosts file and no other option\n", stderr);
            std::fputs(kUsage, stderr);
            return 64;
        }
        HostsFile hosts;
        std::string error;
        if (!ReadHostsFile(argv[2], hosts, error)) {
            std::fprintf(stderr, "korvane2: %s\n", error.c_str());
            return 64;
        }
        return RunHostList(hosts);
    }
    // The program name is set before the trail file is opened or the system log is probed below.
    TrailSetProgram("korvane2");
    const char* trail = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scan") == 0) {
            g_app.scanEveryNode = true;
        } else if (std::strcmp(argv[i], "--read-only") == 0) {
            g_app.readOnlyAsked = true;
            // The flag in g_app records the request, while this call tells the file layer itself,
            // so both must be set together.
            DosSetUsernetReadingOnly(true);
        } else if (std::strcmp(argv[i], "--hung-after") == 0 && i + 1 < argc) {
            unsigned minutes = 0;
            // Advancing i consumes the value, so the loop does not take it for an option, and
            // argv[i] in the message below is the refused text. The bound checked in the condition
            // keeps this index inside argv.
            if (!ParseMinutes(argv[++i], minutes)) {
                std::fprintf(stderr,
                             "korvane2: --hung-after takes minutes from 0 to 1440, not %s\n",
                             argv[i]);
                std::fputs(kUsage, stderr);
                return 64;
            }
            // Given twice, the last value wins, unlike --trail, whose second use is refused.
            g_app.hungAfterMinutes = minutes;
        } else if (std::strcmp(argv[i], "--trail") == 0 && i + 1 < argc && trail == nullptr) {
            // Only remembered here; the file is opened after the loop, so a bad option later in
            // the line leaves it untouched.
            trail = argv[++i];
        } else {
            // The first character alone decides which message is shown; an empty argument also
            // counts as a file name.
            if (argv[i][0] != '-') {
                // A path given as an argument, most likely: say where the path goes.
                std::fputs("korvane2: takes no file: it reads korvane2.ini in the current folder\n",
                           stderr);
            } else {
                std::fprintf(stderr, "korvane2: unknown option %s\n", argv[i]);
            }
            std::fputs(kUsage, stderr);
            return 64;
        }
    }
    // With a trail file the system log is not probed, since the records then have somewhere to go.
    if (trail != nullptr) {
        std::string error;
        if (!TrailOpenFile(trail, error)) {
            std::fprintf(stderr, "korvane2: %s: %s\n", trail, error.c_str());
            return 64;
        }
    } else if (::isatty(STDIN_FILENO) == 1 && !TrailSyslogReachable()) {
        // Said before the screen is taken, so that it stays on the terminal;
        // without a terminal the program writes nothing and says only why.
        std::fputs(
            "korvane2: the system log cannot be reached and no --trail FILE is given: the "
            "records written will be recorded nowhere\n",
            stderr);
    }
    return RunKorvane();
}
