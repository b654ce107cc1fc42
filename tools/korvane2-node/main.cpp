// korvane2-node: one action on one node's record of a usernet file, for
// scripts, through the monitor's own commit: the record read under the
// guard, only its status (and for a message the message) changed and stamped
// with the time of day, written under an exclusive lock on exactly the record
// with the ten-second wait. It writes nothing but that record. Given several
// nodes, or a class of them, it does the same to each (node_batch).
#include <CLI/CLI.hpp>
#include <algorithm>
#include <array>
#include <clocale>
#include <csignal>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/version.h"
#include "exit_status.h"
#include "node_batch.h"
#include "node_class.h"
#include "node_number.h"
#include "platform/dos/doscalls.h"
#include "platform/dos/locale_text.h"
#include "platform/text/cp437.h"
#include "usage_error.h"
#include "usernet/display_class.h"
#include "usernet/node_action_table.h"
#include "usernet/record_changes.h"
#include "usernet/record_commit.h"
#include "usernet/status_text.h"
#include "usernet/time_of_day.h"
#include "usernet/usernet_reader.h"
#include "usernet/write_trail.h"
#include "usernet_open.h"

namespace {

// One --message holds the text: one action may take one.
static_assert(std::count_if(kNodeActions.begin(), kNodeActions.end(),
                            [](const NodeActionEntry& a) { return a.withMessage; }) <= 1,
              "korvane2-node has one --message for the action that sends one");

struct Options {
    std::string path;
    std::vector<unsigned> nodes;
    unsigned node = 0;  // the one node, when only one is named
    std::optional<std::string> nodeClass;
    unsigned hungAfter = kDefaultHungAfterMinutes;
    std::array<bool, kNodeActions.size()> actions{};  // each action's flag, by its row
    std::optional<std::string> message;               // the action that takes a message
    std::optional<std::string> status;
    bool dryRun = false;
    std::optional<std::string> trail;
};

// The trail file's failure, when it did not take a line: said once the
// record's outcome has been.
std::optional<std::string> g_trailFailure;

// A write refused before the commit still gets its trail line.
void ReportRefused(const Options& o, const std::string& why) {
    if (!o.dryRun) TrailReport(RefusedWrite("action", o.path, o.node, why));
}

bool IsNamedStatus(unsigned char code) {
    for (const NodeStatus named : kNamedStatuses) {
        if (static_cast<unsigned char>(named) == code) return true;
    }
    return false;
}

std::string Utf8(const char* field, std::size_t width) {
    std::string out;
    AppendCp437AsUtf8(out, FieldView(field, width));
    return out;
}

void PrintRecord(unsigned k, std::uint64_t offset, const RecordImage& image) {
    const NodeRecord r = DecodeNodeRecord(image);
    std::string status;
    // The status is a single byte with no terminator, hence a view of length 1 over the field
    // itself.
    AppendCp437AsUtf8(status, std::string_view(reinterpret_cast<const char*>(&r.status), 1));
    std::cout << "node " << k << " at offset " << offset << ", " << kRecordSize << " bytes\n"
              << "status: " << status << " (" << StatusText(r.status) << ")\n"
              << "name: " << Utf8(r.name, sizeof r.name) << '\n'
              << "city: " << Utf8(r.city, sizeof r.city) << '\n'
              << "operation: " << Utf8(r.operation, sizeof r.operation) << '\n'
              << "message: " << Utf8(r.message, sizeof r.message) << '\n'
              << "mail waiting: " << (r.mailWaiting != 0 ? "yes" : "no") << '\n'
              << "last update: " << TimeOfDayText(r.lastUpdate) << '\n';
}

int Run(const Options& o, unsigned char status, const std::optional<std::string>& message) {
    // Opened for writing only when it will be written.
    const OpenedUsernet opened = OpenUsernet(o.path, !o.dryRun);
    if (opened.rc != kExitOk) {
        ReportRefused(o, opened.refusal);
        return Fail(opened.rc, o.path + ": " + opened.problem);
    }
    const HFILE file = opened.file;
    auto done = [&](int rc) {
        DosClose(file);
        return rc;
    };
    const UsernetHeader& header = opened.header;
    if (o.node < 1 || o.node > header.nodeCount) {
        const std::string why = "no node " + std::to_string(o.node) + " (the file has " +
                                std::to_string(header.nodeCount) + ")";
        ReportRefused(o, why);
        return done(Fail(kExitNoSuchNode, o.path + ": " + why));
    }
    const std::uint64_t offset = RecordOffset(header.nodeCount, o.node);
    RecordImage image{};
    const RecordRead read = ReadRecordGuardedWaiting(file, offset, image, kRecordLockWaitMs);
    if (read != RecordRead::Whole && !o.dryRun) {
        TrailWrite failed;
        failed.kind = "action";
        failed.fileUtf8 = o.path;
        failed.node = o.node;
        failed.recordRead = false;
        failed.failure = read == RecordRead::Busy ? CommitOutcomeText(CommitOutcome::LockNotHad)
                                                  : "the file ends inside the record";
        TrailReport(failed);
    }
    if (read == RecordRead::Busy) {
        return done(Fail(kExitLocked, o.path + ": node " + std::to_string(o.node) +
                                          " is being updated (locked for more than 10 s); "
                                          "nothing written"));
    }
    if (read != RecordRead::Whole) {
        return done(Fail(kExitNotUsernet,
                         o.path + ": the file ends inside node " + std::to_string(o.node)));
    }
    const RecordChange change = ActionChange(status, message);
    if (o.dryRun) {
        RecordImage next{};
        change(image, next);
        PrintRecord(o.node, offset, next);
        return done(kExitOk);
    }
    const UsernetTarget target{file, o.path.c_str(), o.path, header.nodeCount};
    const CommitResult result = CommitRecord(target, o.node, image, change, "action");
    switch (result.outcome) {
        case CommitOutcome::Written:
            if (g_trailFailure) {
                return done(Fail(kExitTrailFailed, o.path + ": node " + std::to_string(o.node) +
                                                       " written, but " + *g_trailFailure));
            }
            return done(kExitOk);
        case CommitOutcome::ShortWrite:
            return done(Fail(kExitWriteFailed, o.path + ": node " + std::to_string(o.node) +
                                                   ": the write stopped short; the record's old "
                                                   "bytes were put back, nothing written"));
        case CommitOutcome::LockNotHad:
            return done(Fail(kExitLocked, o.path + ": node " + std::to_string(o.node) +
                                              " is being updated (locked for more than 10 s); "
                                              "nothing written"));
        default:
            return done(Fail(kExitWriteFailed, o.path + ": node " + std::to_string(o.node) + ": " +
                                                   CommitOutcomeText(result.outcome)));
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    // A write past the file-size limit must come back short, so that the
    // record's old bytes are put back and the failure told, rather than end
    // the process half-way through the record or after it, at the trail.
    std::signal(SIGXFSZ, SIG_IGN);
    CLI::App app{
        "Sets one node's status in a BBS usernet file (or each of several nodes' in turn), "
        "as korvane2's Node Edit writes it.",
        "korvane2-node"};
    app.set_version_flag("--version", "korvane2-node " KORVANE_VERSION);
    Options o;
    app.add_option("FILE", o.path, "The usernet file")->required();
    // Given again for each further node: one value each, so that FILE and
    // the other words are never taken for nodes.
    auto* nodeOption = app.add_option("-n,--node", o.nodes,
                                      "The node, 1 to N, in decimal; again for each further node")
                           ->type_name("K")
                           ->allow_extra_args(false)
                           ->transform(DecimalNumber());
    app.add_option("--class", o.nodeClass,
                   "Every node of the class, as read at the start: needs-sysop (paging, "
                   "waiting for a drop, probably hung), hung (probably hung), callers (every "
                   "node with a caller)")
        ->type_name("CLASS")
        ->check(CLI::IsMember({"needs-sysop", "hung", "callers"}))
        ->excludes(nodeOption);
    app.add_option("--hung-after", o.hungAfter,
                   "With --class, minutes after which a node with a caller whose record has not "
                   "been updated is probably hung (30; 0 never)")
        ->type_name("MIN")
        ->check(CLI::Range(0u, 1440u));
    auto* group = app.add_option_group("action", "One of:");
    // The monitor's actions, from their one table; then any status.
    std::string actionList;
    for (std::size_t i = 0; i < kNodeActions.size(); ++i) {
        const NodeActionEntry& action = kNodeActions[i];
        std::string names(action.shortOption);
        if (!names.empty()) names += ',';
        names += "--" + std::string(action.option);
        const std::string help(action.optionHelp);
        if (action.withMessage) {
            group->add_option(names, o.message, help)->type_name("TEXT");
        } else {
            group->add_flag(names, o.actions[i], help);
        }
        actionList += "--" + std::string(action.option) + ", ";
    }
    actionList += "--status";
    group->add_option("-s,--status", o.status, "Set any status code Node Edit can set")
        ->type_name("C");
    app.add_flag("--dry-run", o.dryRun,
                 "Print the record it would write (with several nodes: each node, its caller "
                 "and the change); write nothing");
    app.add_option("-t,--trail", o.trail,
                   "Also append each write as a JSON line to FILE (a regular file)")
        ->type_name("FILE");
    app.footer(kExitStatuses);
    try {
        app.parse(argc, argv);
        if (o.nodes.empty() && !o.nodeClass)
            throw CLI::ValidationError("no node given: --node K (again for more) or --class CLASS");
        const int actions = static_cast<int>(std::count(o.actions.begin(), o.actions.end(), true)) +
                            o.message.has_value() + o.status.has_value();
        if (actions != 1) {
            throw CLI::ValidationError(
                std::string(actions == 0 ? "no action given" : "one action at a time") +
                ": one of " + actionList);
        }
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return ReportUsageError(app, e);
    }

    unsigned char status = 0;
    std::optional<std::string> message;
    for (std::size_t i = 0; i < kNodeActions.size(); ++i) {
        const bool asked = kNodeActions[i].withMessage ? o.message.has_value() : o.actions[i];
        if (asked) status = kNodeActions[i].status;
    }
    if (o.message) {
        message = LocaleTextToCp437(*o.message);
        if (!message)
            return ReportUsageProblem("korvane2-node",
                                      "the message has a character code page 437 lacks");
        if (message->size() > kMessageMax) {
            return ReportUsageProblem(
                "korvane2-node",
                "the message is longer than " + std::to_string(kMessageMax) + " characters");
        }
    }
    if (o.status) {
        if (o.status->size() != 1 || !IsNamedStatus(static_cast<unsigned char>((*o.status)[0]))) {
            return ReportUsageProblem("korvane2-node",
                                      "--status takes one of the codes Node Edit sets: ' ' 0 A B "
                                      "C D E F G H L M N O P R S T U W X");
        }
        status = static_cast<unsigned char>((*o.status)[0]);
    }
    TrailSetProgram("korvane2-node");
    if (o.trail) {
        std::string error;
        if (!TrailOpenFile(*o.trail, error)) return Fail(kExitUsage, *o.trail + ": " + error);
    }
    TrailOnFileFailure([](const std::string& path, const std::string& why) {
        g_trailFailure = "the trail file " + path + " could not take its line: " + why;
    });
    if (!o.dryRun && !o.trail && !TrailSyslogReachable()) {
        std::cerr << "korvane2-node: the system log cannot be reached and no --trail FILE is "
                     "given: this write is recorded nowhere\n";
    }
    int rc = kExitOk;
    if (o.nodes.size() == 1 && !o.nodeClass) {
        o.node = o.nodes.front();
        rc = Run(o, status, message);
    } else {
        BatchRequest request;
        request.path = o.path;
        // Each node once, in the order named: a second write to it would only
        // find its record changed by the first.
        for (const unsigned k : o.nodes) {
            if (std::find(request.nodes.begin(), request.nodes.end(), k) == request.nodes.end())
                request.nodes.push_back(k);
        }
        if (o.nodeClass) request.nodeClass = NodeClassNames().at(*o.nodeClass);
        request.status = status;
        request.message = message;
        request.dryRun = o.dryRun;
        request.hungAfterMinutes = o.hungAfter;
        rc = RunBatch(request, g_trailFailure);
    }
    // A failed write says so itself; a trail failure with it is told too.
    if (g_trailFailure && rc != kExitTrailFailed) Fail(rc, *g_trailFailure);
    return rc;
}
