/*
 * Carries out one action on a list of nodes or on a class of them, in two rounds. The file is
 * opened and the named numbers checked, then every candidate record is read into a Selection
 * before anything is written. A dry run prints what that Selection would become; otherwise each
 * image in it is handed to CommitRecord as the state the write is based on. Nodes that fail are
 * counted and named without stopping the rest, and the exit status is settled once at the end.
 */
#include "node_batch.h"

#include <iostream>
#include <utility>

#include "exit_status.h"
#include "platform/text/cp437.h"
#include "usernet/record_changes.h"
#include "usernet/record_commit.h"
#include "usernet/status_text.h"
#include "usernet/usernet_reader.h"
#include "usernet/write_trail.h"
#include "usernet_open.h"

namespace {

std::string Utf8(const char* field, std::size_t width) {
    std::string out;
    AppendCp437AsUtf8(out, FieldView(field, width));
    return out;
}

// Goes by the name field alone, whatever the status says, so a record with an empty name reads "no
// caller".
std::string CallerOf(const RecordImage& image) {
    const NodeRecord record = DecodeNodeRecord(image);
    const std::string name = Utf8(record.name, sizeof record.name);
    return name.empty() ? "no caller" : name;
}

// The view has length 1 because the code is a single raw byte with no terminator after it.
std::string StatusOf(unsigned char code) {
    std::string text;
    AppendCp437AsUtf8(text, std::string_view(reinterpret_cast<const char*>(&code), 1));
    return "'" + text + "' (" + StatusText(code) + ")";
}

// "node 2 (BOB SMITH): status 'O' (User Login) -> 'X' (Drop to DOS NOW!)",
// and the message's old and new text when it changes.
std::string ChangeLine(unsigned k, const RecordImage& before, const RecordImage& after) {
    const NodeRecord was = DecodeNodeRecord(before);
    const NodeRecord will = DecodeNodeRecord(after);
    std::string line = "node " + std::to_string(k) + " (" + CallerOf(before) + "): status " +
                       StatusOf(was.status) + " -> " + StatusOf(will.status);
    // The texts are compared after conversion, and only status and message are looked at, so
    // another field altered by the change does not show in the line.
    const std::string oldMessage = Utf8(was.message, sizeof was.message);
    const std::string newMessage = Utf8(will.message, sizeof will.message);
    if (oldMessage != newMessage)
        line += ", message \"" + oldMessage + "\" -> \"" + newMessage + "\"";
    return line;
}

// A candidate lands in one of the two lists, or in neither when it was read but is outside the
// class. The images are kept, not just the numbers, because the commits need them as the earlier
// state.
struct Selection {
    std::vector<std::pair<unsigned, RecordImage>> asRead;
    std::vector<std::pair<unsigned, RecordRead>> unreadable;
};

// Meant for reads other than Whole: whatever is not Busy is told as a file that ends too early.
const char* UnreadableText(RecordRead read) {
    return read == RecordRead::Busy ? "locked for more than 10 s"
                                    : "the file ends inside the record";
}

// Each node's record as the batch is decided on, read under the guard with
// the ten-second wait; with a class, every node's, keeping those in it.
Selection Select(const BatchRequest& request, HFILE file, unsigned nodeCount) {
    std::vector<unsigned> candidates = request.nodes;
    if (request.nodeClass) {
        for (unsigned k = 1; k <= nodeCount; ++k) candidates.push_back(k);
    }
    // The clock is read once, ahead of the loop, so that all records are judged against the same
    // moment even when some reads wait for a lock.
    const std::optional<std::int32_t> secondsOfDay = SecondsOfDayNow();
    Selection selection;
    for (const unsigned k : candidates) {
        RecordImage image{};
        const RecordRead read =
            ReadRecordGuardedWaiting(file, RecordOffset(nodeCount, k), image, kRecordLockWaitMs);
        // This comes before the class test: without its record a node's class cannot be known, so
        // it is kept as unreadable and counts towards the exit status even when a class was asked
        // for.
        if (read != RecordRead::Whole) {
            selection.unreadable.emplace_back(k, read);
            continue;
        }
        if (request.nodeClass &&
            !RecordInClass(*request.nodeClass, image, secondsOfDay, request.hungAfterMinutes))
            continue;
        selection.asRead.emplace_back(k, image);
    }
    return selection;
}

// A named node that could not be read was attempted, and the trail says so
// as for one node; with a class it was never picked, so it has no line.
void TrailUnreadable(const BatchRequest& request, unsigned k, RecordRead read) {
    if (request.dryRun || request.nodeClass) return;
    TrailWrite failed;
    failed.kind = "action";
    failed.fileUtf8 = request.path;
    failed.node = k;
    failed.recordRead = false;
    // A lock missed while reading is given the same wording as one missed in the commit, so the
    // trail describes both alike.
    failed.failure = read == RecordRead::Busy ? CommitOutcomeText(CommitOutcome::LockNotHad)
                                              : UnreadableText(read);
    TrailReport(failed);
}

// Applies the change to a copy of each image and prints the difference. With nodes 2 and 5 named
// and 5 locked, it prints "would write 1 node:", the line for 2, then 5 as left alone, and gives
// status 7.
int DryRun(const BatchRequest& request, const Selection& selection) {
    const RecordChange change = ActionChange(request.status, request.message);
    const std::size_t n = selection.asRead.size();
    if (n == 0 && request.nodeClass) {
        std::cout << "no node is in the class " << NodeClassName(*request.nodeClass)
                  << "; nothing would be written\n";
    } else {
        std::cout << "would write " << n << (n == 1 ? " node" : " nodes") << ":\n";
    }
    for (const auto& [k, image] : selection.asRead) {
        RecordImage next{};
        change(image, next);
        std::cout << ChangeLine(k, image, next) << '\n';
    }
    for (const auto& [k, read] : selection.unreadable) {
        std::cout << "node " << k << ": would be left alone, cannot be read ("
                  << UnreadableText(read) << ")\n";
    }
    return selection.unreadable.empty() ? kExitOk : kExitSomeLeftAlone;
}

}  // namespace

// trailFailure must stay a reference: the caller's variable can be filled in while the commits
// below run, and it is looked at only after them.
int RunBatch(const BatchRequest& request, const std::optional<std::string>& trailFailure) {
    OpenedUsernet opened = OpenUsernet(request.path, !request.dryRun);
    if (opened.rc != kExitOk) {
        if (!request.dryRun) {
            // With a class the list of nodes is empty, so a refused opening leaves no trail line
            // here.
            for (const unsigned k : request.nodes)
                TrailReport(RefusedWrite("action", request.path, k, opened.refusal));
        }
        return Fail(opened.rc, request.path + ": " + opened.problem);
    }
    const HFILE file = opened.file;
    // Once the file is open, every return goes through this so that the handle is closed.
    auto done = [&](int rc) {
        DosClose(file);
        return rc;
    };
    const unsigned nodeCount = opened.header.nodeCount;
    // A number that is not in the file is a mistake in the list: nothing is
    // written, rather than the rest of a list the sysop did not mean.
    bool missing = false;
    // The whole list is checked before giving up, so each bad number is named. With 2, 9 and 12
    // given for a file of 8 nodes, 9 and 12 are reported, 2 is not written and the status is 3. It
    // also keeps such numbers away from RecordOffset in Select.
    for (const unsigned k : request.nodes) {
        if (k >= 1 && k <= nodeCount) continue;
        const std::string why =
            "no node " + std::to_string(k) + " (the file has " + std::to_string(nodeCount) + ")";
        if (!request.dryRun) TrailReport(RefusedWrite("action", request.path, k, why));
        Fail(kExitNoSuchNode, request.path + ": " + why);
        missing = true;
    }
    if (missing) return done(Fail(kExitNoSuchNode, request.path + ": nothing written"));

    const Selection selection = Select(request, file, nodeCount);
    if (request.dryRun) return done(DryRun(request, selection));
    for (const auto& [k, read] : selection.unreadable) TrailUnreadable(request, k, read);

    const UsernetTarget target{file, request.path.c_str(), request.path, nodeCount};
    unsigned leftAlone = 0;
    for (const auto& [k, image] : selection.asRead) {
        // The change is built from this node's own image, so that a record altered since Select
        // read it is refused instead of overwritten.
        const CommitResult result =
            CommitRecord(target, k, image,
                         UnchangedActionChange(image, request.status, request.message), "action");
        if (result.outcome == CommitOutcome::Written) continue;
        ++leftAlone;
        const std::string node = "node " + std::to_string(k) + " (" + CallerOf(image) + ")";
        // Fail is used here only to print; its return value is dropped and the loop goes on to the
        // next node.
        switch (result.outcome) {
            case CommitOutcome::RecordChanged:
                Fail(kExitSomeLeftAlone, request.path + ": " + node +
                                             " left alone: its record changed since it was read");
                break;
            case CommitOutcome::LockNotHad:
                Fail(kExitSomeLeftAlone,
                     request.path + ": " + node + " left alone: locked for more than 10 s");
                break;
            case CommitOutcome::ShortWrite:
                Fail(kExitSomeLeftAlone, request.path + ": " + node +
                                             " not written: the write stopped short; the "
                                             "record's old bytes were put back");
                break;
            default:
                Fail(kExitSomeLeftAlone, request.path + ": " + node +
                                             " not written: " + CommitOutcomeText(result.outcome));
                break;
        }
    }
    for (const auto& [k, read] : selection.unreadable) {
        Fail(kExitSomeLeftAlone, request.path + ": node " + std::to_string(k) +
                                     " left alone: cannot be read (" + UnreadableText(read) + ")");
    }
    // One node refused in its commit and one unreadable make 1 + 1 = 2, hence status 7. This
    // outranks a trail failure, which main then tells separately. An empty class leaves 0 and ends
    // in kExitOk.
    leftAlone += static_cast<unsigned>(selection.unreadable.size());
    if (leftAlone > 0) return done(kExitSomeLeftAlone);
    if (trailFailure) {
        // Nothing was left alone at this point, so the number of nodes read is also the number
        // written.
        const std::size_t n = selection.asRead.size();
        return done(Fail(kExitTrailFailed, request.path + ": " + std::to_string(n) +
                                               (n == 1 ? " node" : " nodes") + " written, but " +
                                               *trailFailure));
    }
    return done(kExitOk);
}
