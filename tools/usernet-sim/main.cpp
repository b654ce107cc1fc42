// usernet-sim: simulated BBS nodes. Creates usernet files, sets one node's
// record, holds a record's lock, and runs nodes that change at random. It
// writes only what a node writes: its own records, never the header or the bit
// areas, each under a classic POSIX lock on that record.
#include <CLI/CLI.hpp>
#include <clocale>
#include <iostream>

#include "app/version.h"
#include "commands.h"
#include "node_number.h"
#include "sim_file.h"
#include "usage_error.h"

namespace {

// The literals are joined by the compiler, so KORVANE_VERSION has to be a string literal.
constexpr const char* kVersionText = "usernet-sim " KORVANE_VERSION;

constexpr const char* kExitStatuses =
    "Exit status:\n"
    "  0   success\n"
    "  1   the system refused (open, read, write, a lock held by another process), or\n"
    "      check found a torn, missing or held record\n"
    "  2   a bad value (no such node, a text too long)\n"
    "  64  a usage error";

}  // namespace

// Each subcommand has its own options struct, and parsing writes straight into it through the
// references given to add_option. The structs therefore have to live in main until parsing is
// over. Only after a successful parse is the matching Run function called, and its result becomes
// the exit status. Values that depend on the usernet file, such as the highest node number, are
// not checked at this stage.
int main(int argc, char** argv) {
    // Texts to store are read in the locale's encoding.
    std::setlocale(LC_CTYPE, "");
    CLI::App app{"Simulated BBS nodes for a usernet file.", "usernet-sim"};
    app.set_version_flag("--version", kVersionText);
    // Exactly one subcommand must be given; the last return below relies on it.
    app.require_subcommand(1);
    app.footer(kExitStatuses);

    CreateOptions create;
    auto* createCmd = app.add_subcommand("create", "Create a usernet file of idle nodes.");
    createCmd->add_option("FILE", create.file, "The file to create (replaced if it exists)")
        ->required();
    // CLI11 puts a transform ahead of the checks, so DecimalNumber sees the text before the range
    // is tested. Zero nodes is accepted.
    createCmd->add_option("--nodes", create.nodes, "Number of nodes, in decimal")
        ->required()
        ->transform(DecimalNumber())
        ->check(CLI::Range(0, 65535));
    // This belongs to create and is separate from the program's own --version flag: "create
    // --version 150" sets a header field. The range is wider than what the monitor reads, so 149
    // is accepted too.
    createCmd
        ->add_option("--version", create.version, "Header version (the monitor reads 150 to 155)")
        ->check(CLI::Range(0, 65535));

    SetOptions set;
    auto* setCmd = app.add_subcommand("set", "Set fields of one node's record, under its lock.");
    setCmd->add_option("FILE", set.file)->required();
    // No upper limit is set here, because N differs from file to file.
    setCmd->add_option("-n,--node", set.node, "Node number, 1 to N, in decimal")
        ->required()
        ->transform(DecimalNumber());
    // These fields are optionals, so an option left out differs from an empty text: --name "" asks
    // for an empty name, while no --name leaves the field without a value. The status stays text
    // at this point; 0x41 arrives as four characters.
    setCmd->add_option("--status", set.status, "Status code: one character, or 0xNN");
    setCmd->add_option("--name", set.name, "Caller's name (at most 25 characters)");
    setCmd->add_option("--city", set.city, "Caller's city (at most 24 characters)");
    setCmd->add_option("--operation", set.operation, "Operation (at most 48 characters)");
    setCmd->add_option("--message", set.message, "Message (at most 80 characters)");
    setCmd->add_option("--mail", set.mail, "Mail waiting, 0 or 1")->check(CLI::Range(0, 1));
    setCmd->add_option("--time", set.time, "Last update, HH:MM:SS (default: now)");
    setCmd->add_flag("--raw", set.raw,
                     "The texts are code page 437 bytes already: store them as given, not "
                     "converted from the locale's encoding");

    LockOptions lock;
    auto* lockCmd = app.add_subcommand(
        "lock", "Hold a classic POSIX lock on one node's record, as a node does while it writes.");
    lockCmd->add_option("FILE", lock.file)->required();
    lockCmd->add_option("-n,--node", lock.node, "Node number, 1 to N, in decimal")
        ->required()
        ->transform(DecimalNumber());
    // Zero and fractions such as 0.5 are accepted, negative values are not.
    lockCmd->add_option("--seconds", lock.seconds, "How long to hold it (SIGTERM ends it early)")
        ->required()
        ->check(CLI::NonNegativeNumber);
    // halfName is a plain string, so an empty NAME cannot be told from the option being left out.
    lockCmd->add_option("--half-written", lock.halfName,
                        "Write NAME into the record at once and hold it half-written; its "
                        "message becomes \"finished\" just before the lock is let go");

    RunOptions run;
    auto* runCmd = app.add_subcommand("run", "Change nodes at random until stopped.");
    runCmd->add_option("FILE", run.file)->required();
    // Zero is refused here, since a rate of no updates per second gives no interval between them.
    runCmd->add_option("--rate", run.rate, "Updates per second over all nodes (default 5)")
        ->check(CLI::PositiveNumber);
    // Zero is also the default and stands for no time limit, so --seconds 0 is the same as leaving
    // the option out.
    runCmd->add_option("--seconds", run.seconds, "Stop after this long (default: at SIGTERM)")
        ->check(CLI::NonNegativeNumber);
    // The seed is an optional, so that 0 is a seed like the others and not a sign for none.
    runCmd->add_option("--seed", run.seed, "Seed of the random choices");
    // Repeats gather in the vector: -n 2 -n 5 gives 2 and 5, each passed through DecimalNumber on
    // its own. An empty vector means all nodes.
    runCmd
        ->add_option("-n,--node", run.nodes,
                     "Write only this node, in decimal (repeatable; default: all)")
        ->transform(DecimalNumber());
    // In RunOptions a pager of 0 lets any node page. The check refuses a typed 0, so that meaning
    // is reached only by leaving the option out.
    runCmd
        ->add_option("--pager", run.pager,
                     "Only this node pages the sysop, about one update in four of its own")
        ->transform(DecimalNumber())
        ->check(CLI::PositiveNumber);
    runCmd->add_flag("--short", run.shortTexts,
                     "Short names, cities and operations and no message (no self-check stamp), "
                     "so that every node line fits an 80-column terminal");
    runCmd->add_option("--log", run.log,
                       "At the end, write the update count and each node's last record here");

    CheckOptions check;
    auto* checkCmd = app.add_subcommand(
        "check", "Verify the self-check stamps that run writes; exit 1 on a torn record.");
    checkCmd->add_option("FILE", check.file)->required();

    SettingsOptions settings;
    auto* settingsCmd = app.add_subcommand("settings", "Write a korvane2.ini settings file.");
    settingsCmd->add_option("FILE", settings.file)->required();
    settingsCmd->add_option("--usernet", settings.usernet, "Path of the usernet file")->required();
    // This number and those after it have no range check: what fits a 32-bit signed integer is
    // taken, negative values included.
    settingsCmd->add_option("--interval", settings.interval, "Update interval, ms (default 1000)");
    settingsCmd->add_option("--priority", settings.priority, "Priority delta (default 5)");
    settingsCmd->add_option("--x", settings.x, "Frame's left edge, pixels (default 0)");
    settingsCmd->add_option("--y", settings.y, "Frame's bottom edge, pixels (default 0)");
    settingsCmd->add_option("--cx", settings.cx, "Frame's width, pixels (default 0)");
    settingsCmd->add_option("--cy", settings.cy, "Frame's height, pixels (default 0)");
    settingsCmd->add_flag("--maximized", settings.maximized,
                          "Store the frame as maximised: it fills the terminal");

    try {
        // The help and version exceptions derive from ParseError, so their handlers have to come
        // first; otherwise they would end in ReportUsageError.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return ReportUsageError(app, e);
    }

    if (createCmd->parsed()) return RunCreate(create);
    if (setCmd->parsed()) return RunSet(set);
    if (lockCmd->parsed()) return RunLock(lock);
    if (runCmd->parsed()) return RunRun(run);
    if (checkCmd->parsed()) return RunCheck(check);
    // With exactly one subcommand required and the other five ruled out, only settings is left.
    return RunSettings(settings);
}
