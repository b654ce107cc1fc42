// korvane2-status: prints the status lines of a usernet file once, exactly as
// the monitor's list shows them, or follows the file and prints what changes.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <iostream>
#include <optional>
#include <string>

#include "app/version.h"
#include "follow_mode.h"
#include "history_report.h"
#include "node_number.h"
#include "status_report.h"
#include "usage_error.h"
#include "usernet/display_class.h"

namespace {

// Shown below the option list by --help. The numbers repeat the kExit constants of
// status_report.h, so a change there has to be made here too.
constexpr const char* kExitStatuses =
    "Exit status:\n"
    "  0   success (with --follow: stopped by a signal, or its reader went away)\n"
    "  1   the file (with --history the database) cannot be opened or read, or is shorter\n"
    "      than its header says, or the output cannot be written\n"
    "  2   not a usernet file, or no node K\n"
    "  3   a node held a record under its lock for the second waited (left out)\n"
    "  4   with --stale: a node is probably hung\n"
    "  64  a usage error";

}  // namespace

// Parses the options, checks which of them go together, and then runs one of three modes:
// following, the history, or a single report. The checks between options sit in the same try block
// as the parsing, so their throws end as usage errors just like those CLI11 raises itself. After
// the block the combination is known to be valid, and the order of the mode tests no longer
// decides between conflicting options.
int main(int argc, char** argv) {
    CLI::App app{"Prints every node's status line of a BBS usernet file, as korvane2 shows it.",
                 "korvane2-status"};
    app.set_version_flag("--version", "korvane2-status " KORVANE_VERSION);
    bool json = false;
    bool follow = false;
    unsigned interval = 1000;
    std::optional<unsigned> node;
    std::string path;
    unsigned hungAfter = kDefaultHungAfterMinutes;
    std::optional<unsigned> stale;
    std::optional<std::string> history;
    std::optional<std::string> since;
    bool daily = false;
    app.add_flag("-j,--json", json, "Print one JSON array of objects instead of lines");
    app.add_option("-n,--node", node, "Print node K only (in decimal)")
        ->type_name("K")
        ->transform(DecimalNumber());
    app.add_flag("-f,--follow", follow,
                 "Keep reading: every node at start, then each change (with --json, one object a "
                 "line)");
    // The option is kept so that its count can tell a given --interval from the default: even
    // --interval 1000 is refused without --follow.
    auto* intervalOption =
        app.add_option("-i,--interval", interval, "Milliseconds between reads with --follow (1000)")
            ->type_name("MS")
            ->check(CLI::Range(1u, 86'400'000u));
    app.add_option("--hung-after", hungAfter,
                   "With --follow --json, minutes after which a node with a caller whose record "
                   "has not been updated is in the class probably_hung (30; 0 never)")
        ->type_name("MIN")
        ->check(CLI::Range(0u, 1440u));
    // The range starts at 1, unlike that of --hung-after, where 0 means never.
    app.add_option("--stale", stale,
                   "Print only the nodes with a caller whose record is more than MIN minutes old "
                   "(by its time of day); exit status 4 when there is one, 0 when none")
        ->type_name("MIN")
        ->check(CLI::Range(1u, 1440u));
    app.add_option("--history", history,
                   "Print the calls, pages and down times korvane2-export --history keeps in FILE")
        ->type_name("FILE");
    app.add_option("--since", since, "With --history: only what began from DATE on")
        ->type_name("YYYY-MM-DD");
    app.add_flag("--daily", daily,
                 "With --history: calls, distinct callers, minutes on and pages per day");
    // FILE is not marked as required because --history does without it; its absence is tested
    // after parsing.
    auto* fileOption = app.add_option("FILE", path, "The usernet file");
    app.footer(kExitStatuses);

    try {
        app.parse(argc, argv);
        if (!follow && intervalOption->count() > 0) {
            throw CLI::ValidationError("--interval", "only with --follow");
        }
        if (follow && node) throw CLI::ValidationError("--node", "not with --follow");
        if (follow && stale) throw CLI::ValidationError("--stale", "not with --follow");
        if (history && stale) throw CLI::ValidationError("--stale", "not with --history");
        if (history && (follow || fileOption->count() > 0)) {
            throw CLI::ValidationError("--history", "takes no usernet FILE and no --follow");
        }
        // When both --since and --daily are given without --history, the message names --since.
        if (!history && (since || daily)) {
            throw CLI::ValidationError(since ? "--since" : "--daily", "only with --history");
        }
        if (!history && fileOption->count() == 0) {
            throw CLI::RequiredError("FILE");
        }
        // As /api/history takes it: a node number the history can hold.
        if (history && node && (*node < 1 || *node > 65535)) {
            throw CLI::ValidationError(
                "--node", std::to_string(*node) + ": give a node number from 1 to 65535");
        }
        // Checking the date here means that the filter below gets a real start time; an empty one
        // would not limit the history at all.
        if (since && !LocalDateStart(*since)) {
            throw CLI::ValidationError("--since", *since + ": not a date YYYY-MM-DD");
        }
    } catch (const CLI::CallForHelp& e) {
        // CLI11 reports help and version as exceptions derived from ParseError, so they must be
        // caught before it, or asking for help would count as a usage error.
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return ReportUsageError(app, e);
    }

    // --stale brings its own limit and wins over --hung-after: with --stale 10 the limit is 10
    // minutes, whatever the other says. With --follow there is never a --stale, so --hung-after
    // applies.
    const unsigned hungAfterMinutes = stale ? *stale : hungAfter;
    if (follow) return RunFollow(path, json, interval, hungAfterMinutes);
    if (history) {
        HistoryFilter filter;
        // Without -n this stays empty, which is different from node 0; a given number is already
        // known to lie within 1 to 65535.
        filter.node = node;
        if (since) filter.since = LocalDateStart(*since);
        std::string error;
        const int rc =
            PrintHistory(*history, filter, daily ? HistoryView::Daily : HistoryView::Calls, json,
                         STDOUT_FILENO, error);
        if (!error.empty()) std::cerr << "korvane2-status: " << error << '\n';
        return rc;
    }
    std::string error;
    // Whether --stale was given travels apart from the minutes, because a limit is passed in
    // either case and cannot by itself ask for the hung nodes only.
    const int rc = PrintStatusReport(path, node, json ? ReportFormat::Json : ReportFormat::Lines,
                                     STDOUT_FILENO, error, stale.has_value(), hungAfterMinutes);
    // The message and the status are separate: records may have been printed although there is a
    // message, as when the file ends early, and kExitStale comes without one.
    if (!error.empty()) std::cerr << "korvane2-status: " << error << '\n';
    return rc;
}
