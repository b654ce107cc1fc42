// korvane2-node: one action on one node's record of a usernet file, for
// scripts, through the monitor's own commit: the record read under the
// guard, only its status (and for a message the message) changed and stamped
// with the time of day, written under an exclusive lock on exactly the record
// with the ten-second wait. It writes nothing but that record.
#include <fcntl.h>

#include <CLI/CLI.hpp>
#include <clocale>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "app/version.h"
#include "feed/node_text.h"
#include "platform/dos/doscalls.h"
#include "platform/dos/locale_text.h"
#include "platform/dos/regular_file.h"
#include "usernet/record_changes.h"
#include "usernet/record_commit.h"
#include "usernet/status_text.h"
#include "usernet/time_of_day.h"
#include "usernet/usernet_reader.h"
#include "usernet/write_trail.h"

namespace {

// Scripts tell the results apart by these numbers, so changing one breaks its callers.
constexpr int kExitOk = 0;
constexpr int kExitUnreadable = 1;  // cannot open or read the file
constexpr int kExitNotUsernet = 2;  // no valid usernet header
constexpr int kExitNoSuchNode = 3;
constexpr int kExitLocked = 4;       // the record stayed locked past the wait
constexpr int kExitWriteFailed = 5;  // replaced, cut short, or the write stopped short
constexpr int kExitUsage = 64;

struct Options {
    std::string path;
    unsigned node = 0;
    // The option group in main lets exactly one of these four flags, message and status be given.
    bool dropNow = false, dropAfter = false, offline = false, recycle = false;
    std::optional<std::string> message;
    std::optional<std::string> status;
    bool dryRun = false;
    std::optional<std::string> trail;
};

// Hands rc back so that a caller can report and return in one expression, as done(Fail(...)) does.
int Fail(int rc, const std::string& text) {
    std::cerr << "korvane2-node: " << text << '\n';
    return rc;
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

// Checks in an order where each step needs the one before: the file opens, the header is valid,
// the node exists, the record can be read, and only then is anything changed. The header's node
// count gives both the allowed node range and the record's offset. Once the file is open, every
// return goes through done, which closes it.
int Run(const Options& o, unsigned char status, const std::optional<std::string>& message) {
    HFILE file = NULLHFILE;
    // Opened for writing only when it will be written.
    const RegularFile opened =
        OpenRegularFile(o.path.c_str(), o.dryRun ? O_RDONLY : O_RDWR, AfterOpen::Blocking);
    if (opened.fd < 0) {
        return Fail(kExitUnreadable, o.path + ": " +
                                         (opened.failure == RegularFileFailure::CannotOpen
                                              ? std::strerror(opened.error)
                                              : "not a regular file"));
    }
    file = opened.fd;
    auto done = [&](int rc) {
        DosClose(file);
        return rc;
    };
    HeaderImage headerImage{};
    const std::optional<std::size_t> got = ReadStretchAt(file, 0, headerImage.data(), kHeaderSize);
    if (!got) return done(Fail(kExitUnreadable, o.path + ": cannot be read"));
    // The count goes along with the bytes, so the check knows how many of them were really read.
    const HeaderLook look = CheckHeaderBytes(headerImage.data(), *got);
    if (look.check != HeaderCheck::Good) {
        return done(Fail(kExitNotUsernet, o.path + ": " + HeaderProblemText(look)));
    }
    const UsernetHeader& header = look.header;
    // Nodes count from 1: in a file of 8 nodes, both 0 and 9 end here, before an offset is worked
    // out from the number.
    if (o.node < 1 || o.node > header.nodeCount) {
        return done(Fail(kExitNoSuchNode, o.path + ": no node " + std::to_string(o.node) +
                                              " (the file has " + std::to_string(header.nodeCount) +
                                              ")"));
    }
    const std::uint64_t offset = RecordOffset(header.nodeCount, o.node);
    RecordImage image{};
    const RecordRead read = ReadRecordGuardedWaiting(file, offset, image, kRecordLockWaitMs);
    // A record that could not be read never gets as far as CommitRecord, so the failed action is
    // put in the trail here. A dry run would not have written, so it leaves no entry.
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
    // Asked before the general test below, since Busy is not Whole either. The order is what gives
    // a locked record exit status 4 and a cut-short one 2.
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
    // The preview applies the same change that CommitRecord is given, but to a record in memory,
    // so what is printed follows the same rule as what would be written.
    if (o.dryRun) {
        RecordImage next{};
        change(image, next);
        PrintRecord(o.node, offset, next);
        return done(kExitOk);
    }
    // The target borrows the descriptor and the characters of o.path. Both must outlast
    // CommitRecord, so the file is closed only afterwards, by done.
    const UsernetTarget target{file, o.path.c_str(), o.path, header.nodeCount};
    const CommitResult result = CommitRecord(target, o.node, image, change, "action");
    switch (result.outcome) {
        case CommitOutcome::Written:
            return done(kExitOk);
        case CommitOutcome::LockNotHad:
            return done(Fail(kExitLocked, o.path + ": node " + std::to_string(o.node) +
                                              " is being updated (locked for more than 10 s); "
                                              "nothing written"));
        // The remaining outcomes share one exit status; only the text tells them apart.
        default:
            return done(Fail(kExitWriteFailed, o.path + ": node " + std::to_string(o.node) + ": " +
                                                   CommitOutcomeText(result.outcome)));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Takes the locale from the environment. LocaleTextToCp437 asks for its codeset, and without
    // this call a message with accented letters would be judged by the plain C locale.
    std::setlocale(LC_ALL, "");
    CLI::App app{"Sets one node's status in a BBS usernet file, as korvane2's Node Edit writes it.",
                 "korvane2-node"};
    app.set_version_flag("--version", "korvane2-node " KORVANE_VERSION);
    Options o;
    app.add_option("FILE", o.path, "The usernet file")->required();
    app.add_option("--node", o.node, "The node, 1 to N")->type_name("K")->required();
    auto* group = app.add_option_group("action", "One of:");
    group->add_flag("--drop-now", o.dropNow, "Drop to DOS now (status X)");
    group->add_flag("--drop-after", o.dropAfter, "Drop to DOS after the call (status W)");
    group->add_flag("--offline", o.offline, "Take the node offline (status 0)");
    group->add_flag("--recycle", o.recycle, "Recycle the node (status R)");
    group
        ->add_option("--message", o.message,
                     "Send a broadcast message (status M; at most 79 characters)")
        ->type_name("TEXT");
    group->add_option("--status", o.status, "Set any status code Node Edit can set")
        ->type_name("C");
    // Exactly one: giving none of the actions, or two of them, is a parse error, so the
    // assignments of status below do not compete.
    group->require_option(1);
    app.add_flag("--dry-run", o.dryRun, "Print the record it would write; write nothing");
    app.add_option("--trail", o.trail, "Also append each write as a JSON line to FILE")
        ->type_name("FILE");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "korvane2-node: " << e.what() << "\n\n" << app.help();
        return kExitUsage;
    }

    unsigned char status = 0;
    std::optional<std::string> message;
    if (o.dropNow) status = 'X';
    if (o.dropAfter) status = 'W';
    if (o.offline) status = '0';
    if (o.recycle) status = 'R';
    if (o.message) {
        status = 'M';
        message = LocaleTextToCp437(*o.message);
        if (!message) return Fail(kExitUsage, "the message has a character code page 437 lacks");
        // Measured after the conversion, where one character is one byte. A message of 79 é is 158
        // bytes in UTF-8 but 79 here, and so fits.
        if (message->size() > kMessageMax) {
            return Fail(kExitUsage, "the message is longer than " + std::to_string(kMessageMax) +
                                        " characters");
        }
    }
    if (o.status) {
        // The size is tested first, so there is a first byte to look at: an empty string is
        // refused without reading it. A character that takes two bytes in the locale's encoding is
        // refused by its size as well.
        if (o.status->size() != 1 || !IsNamedStatus(static_cast<unsigned char>((*o.status)[0]))) {
            return Fail(kExitUsage,
                        "--status takes one of the codes Node Edit sets: ' ' 0 A B "
                        "C D E F G H L M N O P R S T U W X");
        }
        // With --status M the message stays nullopt, so ActionChange is given the status and no
        // new text.
        status = static_cast<unsigned char>((*o.status)[0]);
    }
    // The name and the trail file are set up before Run, because Run may already report a failed
    // read. A trail that cannot be opened ends the program before the usernet file is touched.
    TrailSetProgram("korvane2-node");
    if (o.trail) {
        std::string error;
        if (!TrailOpenFile(*o.trail, error)) return Fail(kExitUsage, *o.trail + ": " + error);
    }
    return Run(o, status, message);
}
