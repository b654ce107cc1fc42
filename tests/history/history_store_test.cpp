// The call history from a scripted day: node states at given times go through
// the tracker into a real SQLite file, and the rows read back are exactly the
// calls, pages and down times of the script, across a restart of the writer.
#include "history/history_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <csignal>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "history/call_tracker.h"
#include "history/history_reader.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/usernet_file.h"

namespace {

constexpr std::int64_t kDayStart = 1'798'000'000;  // any second will do

// One line of a script. Steps have to be in order of time, since those with the same time are
// taken as one pass only when they stand next to each other.
struct Step {
    std::int64_t at;  // seconds after kDayStart
    unsigned node;    // 0: a pass that changes nothing
    char status;
    const char* name;
    const char* city;
    const char* operation;
};

// The writer as the exporter runs it: a tracker over the file's changes and
// the store, for one run of the program.
class Writer {
  public:
    // A constructor cannot report a failure to the test, and Pass would use a null store, so the
    // program stops here if the file does not open.
    Writer(const std::string& path, unsigned nodes) : nodes_(nodes) {
        std::string error;
        store_ = HistoryStore::Open(path, kDefaultKeepDays, error);
        EXPECT_NE(store_, nullptr) << error;
        if (store_ == nullptr) std::abort();
        // Has to come before the first Observe: the tracker must know which rows the last run left
        // open to carry them on or end them, and not begin them a second time.
        tracker_.Resume(store_->LeftOpenRows(error));
        EXPECT_EQ(error, "");
    }

    // One pass as a whole: the tracker compares the changed nodes with what it knew and the store
    // writes the events. It writes even when there are none, so the time of the pass still reaches
    // the store.
    std::vector<HistoryEvent> Pass(std::int64_t t, const std::map<unsigned, NodeRecord>& changed) {
        std::vector<NodeSight> sights;
        // The sights point at the records in the caller's map and copy nothing, so the map must
        // live until Observe is done.
        for (const auto& [k, record] : changed) sights.push_back({k, &record});
        std::vector<HistoryEvent> events = tracker_.Observe(t, nodes_, sights, {});
        std::string error;
        // Whether anything is open is asked after Observe, so it tells the state at the end of
        // this pass.
        EXPECT_TRUE(store_->Write(t, events, tracker_.AnythingOpen(), error)) << error;
        return events;
    }

  private:
    unsigned nodes_;
    CallTracker tracker_;
    std::unique_ptr<HistoryStore> store_;
};

// The status goes through unsigned char so that a code above 127 does not turn negative where char
// is signed.
NodeRecord Record(const Step& step) {
    return MakeRecord(static_cast<unsigned char>(step.status), step.name, step.city, step.operation,
                      "");
}

// Runs the steps, each time's steps as one pass; a restart is a new writer.
void RunScript(const std::string& path, unsigned nodes, const std::vector<Step>& steps,
               std::int64_t restartAt) {
    auto writer = std::make_unique<Writer>(path, nodes);
    std::map<unsigned, NodeRecord> first;
    // The first pass shows every node free, so what the script does later is a change and not
    // something already going on when the writer started.
    for (unsigned k = 1; k <= nodes; ++k) first[k] = MakeRecord(' ', "", "", "", "");
    writer->Pass(kDayStart, first);
    std::size_t i = 0;
    while (i < steps.size()) {
        const std::int64_t at = steps[i].at;
        // True for the first group of steps at or after the restart. It sets restartAt to 0 below,
        // which also means no restart, so it happens once.
        if (at >= restartAt && restartAt > 0) {
            // The first pass of the new run reads every node as it is then.
            writer.reset();
            writer = std::make_unique<Writer>(path, nodes);
            restartAt = 0;
            std::map<unsigned, NodeRecord> all;
            // Later steps overwrite earlier ones, which leaves each node's last state before this
            // time. For kDay at 1300 that is DAN FOX on node 1, CY DEE on 2 and EVE ORR on 3.
            for (const Step& s : steps) {
                if (s.at < at && s.node != 0) all[s.node] = Record(s);
            }
            // The steps of this time go on top: node 1 becomes free and node 3 runs an event,
            // while node 2 stays as it was. The index moves past them, so the loop does not send
            // them again.
            for (; i < steps.size() && steps[i].at == at; ++i) {
                if (steps[i].node != 0) all[steps[i].node] = Record(steps[i]);
            }
            // Fills in only the nodes no step has named so far; those already in the map keep
            // their record.
            for (unsigned k = 1; k <= nodes; ++k)
                all.try_emplace(k, MakeRecord(' ', "", "", "", ""));
            writer->Pass(kDayStart + at, all);
            continue;
        }
        std::map<unsigned, NodeRecord> changed;
        // Steps of the same time become one pass. A step for node 0 adds no record, so alone it
        // gives an empty pass that only moves the writer's time on.
        for (; i < steps.size() && steps[i].at == at; ++i) {
            if (steps[i].node != 0) changed[steps[i].node] = Record(steps[i]);
        }
        writer->Pass(kDayStart + at, changed);
    }
}

// Rows as text, one per row, in the order they began.
std::vector<std::string> CallRows(HistoryReader& reader) {
    std::vector<CallEntry> calls;
    std::string error;
    EXPECT_TRUE(reader.Calls({}, calls, error)) << error;
    std::vector<std::string> rows;
    for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
        rows.push_back(std::to_string(it->node) + " " + it->name + "/" + it->city + " " +
                       it->firstOperation + ".." + it->lastOperation + " " +
                       std::to_string(it->started - kDayStart) + "-" +
                       (it->ended ? std::to_string(*it->ended - kDayStart) : "open"));
    }
    return rows;
}

// Like CallRows, with the outcome at the end; a page that has none yet shows "-".
std::vector<std::string> PageRows(HistoryReader& reader) {
    std::vector<PageEntry> pages;
    std::string error;
    EXPECT_TRUE(reader.Pages({}, pages, error)) << error;
    std::vector<std::string> rows;
    for (auto it = pages.rbegin(); it != pages.rend(); ++it) {
        rows.push_back(std::to_string(it->node) + " " + it->caller + " " +
                       std::to_string(it->began - kDayStart) + "-" +
                       (it->ended ? std::to_string(*it->ended - kDayStart) : "open") + " " +
                       (it->outcome ? PageOutcomeName(*it->outcome) : "-"));
    }
    return rows;
}

// Like CallRows, for the times a node was not there for callers, with the kind in place of the
// name.
std::vector<std::string> DownRows(HistoryReader& reader) {
    std::vector<DownEntry> downs;
    std::string error;
    EXPECT_TRUE(reader.Downs({}, downs, error)) << error;
    std::vector<std::string> rows;
    for (auto it = downs.rbegin(); it != downs.rend(); ++it) {
        rows.push_back(std::to_string(it->node) + " " + DownKindName(it->kind) + " " +
                       std::to_string(it->began - kDayStart) + "-" +
                       (it->ended ? std::to_string(*it->ended - kDayStart) : "open"));
    }
    return rows;
}

// Three nodes through a day: calls, a page answered, a page given up, a node
// offline for a while, and the writer restarted at 1300 with calls going.
const std::vector<Step> kDay = {
    {100, 1, 'O', "", "", ""},
    {110, 1, 'D', "ANN LEE", "OSLO", "Playing a door"},
    {200, 2, 'O', "BOB RAY", "RENO", "Logging on"},
    {300, 2, 'P', "BOB RAY", "RENO", "Paging the sysop"},
    {360, 2, 'C', "BOB RAY", "RENO", "Chatting"},
    {500, 2, ' ', "", "", ""},
    {600, 1, 'P', "ANN LEE", "OSLO", "Paging the sysop"},
    {650, 1, 'D', "ANN LEE", "OSLO", "Playing a door"},
    {700, 1, 'L', "ANN LEE", "OSLO", "Logging off"},
    {720, 1, ' ', "", "", ""},
    {800, 3, '0', "", "", ""},
    {1000, 3, 'A', "", "", ""},
    {1100, 2, 'E', "CY DEE", "ROME", "Writing"},
    {1120, 1, 'T', "DAN FOX", "KIEL", "Download"},
    {1130, 3, 'P', "EVE ORR", "LIMA", "Paging the sysop"},
    {1150, 0, ' ', "", "", ""},  // the last pass before the writer is killed
    // The next run: node 2 still on, nodes 1 and 3 gone meanwhile.
    {1300, 2, 'E', "CY DEE", "ROME", "Writing"},
    {1300, 1, ' ', "", "", ""},
    {1300, 3, 'N', "", "", ""},
    {1400, 2, 'H', "CY DEE", "ROME", "Mail"},
    {1450, 2, ' ', "", "", ""},
    {1500, 3, 'R', "", "", ""},
    {1600, 3, ' ', "", "", ""},
};

TEST(HistoryStoreTest, ScriptedDayGivesExactlyItsCallsPagesAndDownTimes) {
    TempDir dir;
    const std::string path = dir.File("history.db");
    RunScript(path, 3, kDay, 1300);

    std::string error;
    auto reader = HistoryReader::Open(path, error);
    ASSERT_NE(reader, nullptr) << error;
    // ANN LEE's call starts at 100, when the login had no name yet, but its first operation is the
    // one from 110, the first that was not empty. CY DEE's call runs through the restart as one
    // row. DAN FOX was gone when the new run looked at 1300, so his call ends at 1150, the last
    // pass that can have seen him.
    EXPECT_EQ(CallRows(*reader), (std::vector<std::string>{
                                     "1 ANN LEE/OSLO Playing a door..Logging off 100-720",
                                     "2 BOB RAY/RENO Logging on..Chatting 200-500",
                                     "2 CY DEE/ROME Writing..Mail 1100-1450",
                                     "1 DAN FOX/KIEL Download..Download 1120-1150",
                                     "3 EVE ORR/LIMA Paging the sysop..Paging the sysop 1130-1150",
                                 }));
    // The first page ends as answered when the chat begins at 360. The last ends at 1150 with its
    // caller's call, for the same reason: the new run found the node in another state.
    EXPECT_EQ(PageRows(*reader), (std::vector<std::string>{
                                     "2 BOB RAY 300-360 answered",
                                     "1 ANN LEE 600-650 given_up",
                                     "3 EVE ORR 1130-1150 given_up",
                                 }));
    // Going from the event straight to the recycle at 1500 ends one down time and begins another
    // in the same second.
    EXPECT_EQ(DownRows(*reader), (std::vector<std::string>{
                                     "3 offline 800-1000",
                                     "3 event 1300-1500",
                                     "3 recycle 1500-1600",
                                 }));
}

TEST(HistoryStoreTest, DailyCountsCallsCallersMinutesAndPages) {
    TempDir dir;
    const std::string path = dir.File("history.db");
    RunScript(path, 3, kDay, 1300);
    std::string error;
    auto reader = HistoryReader::Open(path, error);
    ASSERT_NE(reader, nullptr) << error;
    std::vector<DayEntry> days;
    ASSERT_TRUE(reader->Daily({}, days, error)) << error;
    // The days are added up and not looked at one by one, because a local midnight could fall
    // within the script in some time zone.
    std::int64_t calls = 0, callers = 0, seconds = 0, pages = 0, answered = 0;
    for (const DayEntry& day : days) {
        calls += day.calls;
        callers += day.callers;
        seconds += day.secondsOn;
        pages += day.pages;
        answered += day.answered;
    }
    EXPECT_EQ(calls, 5);
    // Callers are distinct within a day. The sum is still 5 wherever midnight falls, since each of
    // the five calls has a name of its own.
    EXPECT_EQ(callers, 5);
    // In the order the calls began: 720 - 100, 500 - 200, 1450 - 1100, 1150 - 1120 and 1150 -
    // 1130, together 1320 seconds.
    EXPECT_EQ(seconds, 620 + 300 + 350 + 30 + 20);
    EXPECT_EQ(pages, 3);
    EXPECT_EQ(answered, 1);
}

// One node through a few states: the events each change gives, as text.
struct TrackCase {
    const char* what;
    std::vector<std::pair<char, const char*>> states;  // status and name, one a pass
    std::vector<std::string> events;
};

// Gives just the part of an event the cases compare. A call that begins without a name reads "call
// " with the space left at the end, and a page that ends shows its outcome in place of the caller.
std::string EventText(const HistoryEvent& e) {
    using Kind = HistoryEvent::Kind;
    switch (e.kind) {
        case Kind::CallBegan:
            return "call " + e.name;
        case Kind::CallChanged:
            return "changed " + e.name;
        case Kind::CallEnded:
            return "end " + e.name;
        case Kind::PageBegan:
            return "page " + e.name;
        case Kind::PageEnded:
            return std::string("page ") + PageOutcomeName(e.outcome);
        case Kind::DownBegan:
            return std::string("down ") + DownKindName(e.down);
        case Kind::DownEnded:
            return std::string("up ") + DownKindName(e.down);
    }
    return "?";
}

TEST(HistoryStoreTest, TrackerTurnsStatesIntoCallsPagesAndDownTimes) {
    // The order within one pass is part of what is expected: a page ends before the call it
    // belongs to, and the old call ends before the next one on the same node begins.
    const TrackCase cases[] = {
        {"a login before the name is known is one call",
         {{'O', ""}, {'D', "ANN"}, {' ', ""}},
         {"call ", "changed ANN", "end ANN"}},
        {"another name on the line is another call",
         {{'D', "ANN"}, {'D', "BOB"}, {'A', ""}},
         {"call ANN", "end ANN", "call BOB", "end BOB"}},
        {"a name left on a free node is no call", {{' ', "ANN"}, {'A', "ANN"}}, {}},
        {"a name on a node dropping to DOS or of an unknown code is a call",
         {{'B', "ANN"}, {'I', "ANN"}, {'B', ""}},
         {"call ANN", "end ANN"}},
        {"SysOp Chat answers a page",
         {{'D', "ANN"}, {'P', "ANN"}, {'C', "ANN"}},
         {"call ANN", "page ANN", "page answered"}},
        {"a caller who leaves gives the page up",
         {{'P', "ANN"}, {' ', ""}},
         {"call ANN", "page ANN", "page given_up", "end ANN"}},
        {"a page stopped for something else is given up, the call goes on",
         {{'P', "ANN"}, {'D', "ANN"}},
         {"call ANN", "page ANN", "page given_up"}},
        {"offline, then an event: two down times",
         {{'0', ""}, {'N', ""}, {'A', ""}},
         {"down offline", "up offline", "down event", "up event"}},
    };
    for (const TrackCase& c : cases) {
        // A new tracker for each case, so nothing left open by one reaches the next.
        CallTracker tracker;
        std::vector<std::string> got;
        std::int64_t t = 0;
        const NodeRecord idle = MakeRecord(' ', "", "", "", "");
        // The node is seen idle once and the events of that pass are dropped, so the first state
        // of a case counts as a change.
        tracker.Observe(t++, 1, {{1, &idle}}, {});
        for (const auto& [status, name] : c.states) {
            const NodeRecord record =
                MakeRecord(static_cast<unsigned char>(status), name, "", "", "");
            // Passes are one second apart. The events of all of them go into one list, so a case
            // also fails when an event comes in a pass that should give none.
            for (const HistoryEvent& e : tracker.Observe(t++, 1, {{1, &record}}, {})) {
                got.push_back(EventText(e));
            }
        }
        EXPECT_EQ(got, c.events) << c.what;
    }
}

TEST(HistoryStoreTest, OnlyTheFirstSightOfAPageCountsAsOpenAtStart) {
    CallTracker tracker;
    const NodeRecord paging = MakeRecord('P', "ANN LEE", "OSLO", "", "Help!");
    const NodeRecord free = MakeRecord(' ', "", "", "", "");
    // Node 1 is already paging when the tracker first looks, so it cannot tell when the page
    // really began; atStart marks that.
    auto first = tracker.Observe(10, 2, {{1, &paging}, {2, &free}}, {});
    ASSERT_EQ(first.size(), 2u);  // the call and its page, both already going
    EXPECT_EQ(first[1].kind, HistoryEvent::Kind::PageBegan);
    EXPECT_TRUE(first[1].atStart);
    EXPECT_EQ(first[1].message, "Help!");
    // Only node 2 is handed over. Node 1 is missing because it did not change, which must not be
    // taken as its caller leaving: the two events are both of node 2.
    auto later = tracker.Observe(20, 2, {{2, &paging}}, {});
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(later[1].kind, HistoryEvent::Kind::PageBegan);
    EXPECT_FALSE(later[1].atStart);
    EXPECT_TRUE(tracker.Paging(2));
}

TEST(HistoryStoreTest, APageLeftOpenAndStillGoingIsNotBegunAgain) {
    TempDir dir;
    const std::string path = dir.File("history.db");
    const NodeRecord paging = MakeRecord('P', "ANN LEE", "OSLO", "", "");
    {
        // The inner block ends this writer with the call and the page still open in the file, and
        // lets go of the file for the next one.
        Writer writer(path, 1);
        writer.Pass(100, {{1, paging}});
    }
    Writer again(path, 1);
    // The new tracker sees the node for the first time, yet gives no event, because Resume told it
    // of the rows left open and the caller and the page are the same.
    const auto events = again.Pass(200, {{1, paging}});
    EXPECT_TRUE(events.empty()) << events.size() << " events";
    const auto answered = again.Pass(300, {{1, MakeRecord('C', "ANN LEE", "OSLO", "", "")}});
    // Only the page ends. The call goes on with the same name and operation, so it gives no event
    // of its own.
    ASSERT_EQ(answered.size(), 1u);
    EXPECT_EQ(answered[0].kind, HistoryEvent::Kind::PageEnded);
    EXPECT_EQ(answered[0].outcome, PageOutcome::Answered);
}

TEST(HistoryStoreTest, ASecondWriterOfTheSameFileIsRefused) {
    TempDir dir;
    const std::string path = dir.File("history.db");
    std::string error;
    // Kept in a variable so that it still holds the file when the second one is opened; a store
    // dropped at once would let the second in.
    auto first = HistoryStore::Open(path, kDefaultKeepDays, error);
    ASSERT_NE(first, nullptr) << error;
    auto second = HistoryStore::Open(path, kDefaultKeepDays, error);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(error.find("another korvane2-export"), std::string::npos) << error;
}

TEST(HistoryStoreTest, WritesInWriteAheadLogModeAndSaysItsVersion) {
    TempDir dir;
    const std::string path = dir.File("history.db");
    std::string error;
    ASSERT_NE(HistoryStore::Open(path, kDefaultKeepDays, error), nullptr) << error;
    // A connection of its own, for reading only: write-ahead logging is recorded in the file, so
    // another connection finds it there without setting it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // Gives the first column of the first row, or an empty text when there is no row. The
    // statement is finalized here, so that the connection can be closed below.
    auto one = [db](const char* sql) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
        std::string value;
        if (sqlite3_step(s) == SQLITE_ROW)
            value = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
        return value;
    };
    EXPECT_EQ(one("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(one("PRAGMA user_version"), "1");
    sqlite3_close(db);
}

TEST(HistoryStoreTest, AFifoOrAFolderByTheNameIsRefusedWithoutWaiting) {
    TempDir dir;
    const std::string fifo = dir.File("fifo.db");
    // Opening a FIFO for reading normally waits until somebody opens it for writing. Nobody does
    // here, so a store that simply opened the path would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, dir.path().string()}) {
        std::string error;
        EXPECT_EQ(HistoryStore::Open(path, kDefaultKeepDays, error), nullptr) << path;
        // The reason has to name the path, so that the reader of the message knows which file is
        // meant.
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
}

TEST(HistoryStoreTest, ADatabaseOfAnotherVersionOrKindIsRefused) {
    TempDir dir;
    struct Case {
        const char* sql;
        const char* said;
    };
    const Case cases[] = {
        {"PRAGMA user_version = 7", "history version 7"},
        {"CREATE TABLE photos (id INTEGER)", "not a korvane2 call history"},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets a file of its own, which SQLite makes on opening; with one shared file
        // the version set by the first case would still be there in the second.
        const std::string path = dir.File("other" + std::to_string(n++) + ".db");
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        std::string error;
        EXPECT_EQ(HistoryStore::Open(path, kDefaultKeepDays, error), nullptr) << c.sql;
        // Both are refused, but for different reasons: the first has an unknown version number,
        // the second a table that does not belong to a call history.
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
    }
}

TEST(HistoryStoreTest, RowsEndedBeforeTheKeptDaysGoAndOpenOnesStay) {
    TempDir dir;
    const std::string path = dir.File("history.db");
    constexpr std::int64_t kDaySeconds = 86'400;
    {
        std::string error;
        // Two days are kept here in place of the default, so three days of passes are enough to go
        // past them.
        auto store = HistoryStore::Open(path, 2, error);
        ASSERT_NE(store, nullptr) << error;
        CallTracker tracker;
        const NodeRecord on = MakeRecord('D', "OLD ONE", "", "", "");
        const NodeRecord off = MakeRecord(' ', "", "", "", "");
        const NodeRecord other = MakeRecord('D', "STILL ON", "", "", "");
        // An ASSERT in a lambda leaves only the lambda. A failed write is still reported, but the
        // writes after it are tried as well.
        auto write = [&](std::int64_t t, std::vector<NodeSight> sights) {
            ASSERT_TRUE(
                store->Write(t, tracker.Observe(t, 2, sights, {}), tracker.AnythingOpen(), error))
                << error;
        };
        write(0, {{1, &on}, {2, &other}});
        write(100, {{1, &off}});
        // The limit is now 3 - 2 = 1 day, or 86400. OLD ONE ended at 100 and goes; STILL ON began
        // at 0, just as long ago, but has no end and stays.
        write(3 * kDaySeconds, {});  // a day's trim, three days on
    }
    std::string error;
    auto reader = HistoryReader::Open(path, error);
    ASSERT_NE(reader, nullptr) << error;
    std::vector<CallEntry> calls;
    ASSERT_TRUE(reader->Calls({}, calls, error));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "STILL ON");
}

TEST(HistoryStoreTest, FilterBySinceAndNode) {
    TempDir dir;
    const std::string path = dir.File("history.db");
    RunScript(path, 3, kDay, 1300);
    std::string error;
    auto reader = HistoryReader::Open(path, error);
    ASSERT_NE(reader, nullptr) << error;
    std::vector<CallEntry> calls;
    HistoryFilter filter;
    filter.node = 2;
    // BOB RAY was on node 2 from 200 to 500, so he was still there at 300. He is left out because
    // the filter goes by when a call began, which leaves only CY DEE at 1100.
    filter.since = kDayStart + 300;
    ASSERT_TRUE(reader->Calls(filter, calls, error)) << error;
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "CY DEE");
}

}  // namespace

// SQLite's write lock held by another process: the writer's steps say Busy at
// once (no pass waits), keep what they had, and go through once it is let go.
TEST(HistoryStoreTest, AWriteLockHeldElsewhereIsWaitedForWithoutBlocking) {
    TempDir dir;
    const std::string path = dir.File("history.db");
    std::string error;
    // Makes the file and its tables before anything is locked, so the rounds below open an
    // existing database.
    ASSERT_NE(HistoryStore::Open(path, kDefaultKeepDays, error), nullptr) << error;
    std::vector<LeftOpen> left;
    // The lock is tried at both places it can get in the way: before the store has read what was
    // left open, and after, when it writes a pass. Each round has its own store, gone before the
    // next round opens one.
    for (const bool atStart : {true, false}) {
        SCOPED_TRACE(atStart ? "at the start" : "while writing");
        // OpenFile is only the first half of opening; Ready does the part that needs the database,
        // and can be called again when it says Busy.
        auto store = HistoryStore::OpenFile(path, kDefaultKeepDays, error);
        ASSERT_NE(store, nullptr) << error;
        if (!atStart) {
            ASSERT_EQ(store->Ready(left, error), HistoryStep::Done) << error;
        }
        // Another process and not a second handle here, so the lock is one between programs. BEGIN
        // IMMEDIATE takes the write lock at once without writing anything, and
        // isolation_level=None keeps the Python module from opening transactions by itself.
        BackgroundProcess holder({"/usr/bin/python3", "-c",
                                  "import sqlite3, sys, time\n"
                                  "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                  "c.execute('BEGIN IMMEDIATE')\n"
                                  "print('held', flush=True)\n"
                                  "time.sleep(600)\n",
                                  path});
        // The lock is certain only once this line has come; going on earlier would let the store
        // get in first.
        ASSERT_EQ(holder.ReadLine(30'000), "held");
        if (atStart) {
            EXPECT_EQ(store->Ready(left, error), HistoryStep::Busy);
            EXPECT_NE(error.find("database is locked"), std::string::npos) << error;
        } else {
            HistoryEvent began{};
            began.kind = HistoryEvent::Kind::CallBegan;
            began.node = 1;
            began.at = kDayStart;
            began.name = "ANN LEE";
            // The write fails, but its event is kept and counted by Pending, so the caller need
            // not hand it over again.
            EXPECT_FALSE(store->Write(kDayStart, {began}, true, error));
            EXPECT_EQ(store->Pending(), 1u);
        }
        holder.Signal(SIGTERM);
        // The system gives up the locks of a process when it ends, so the test waits for that end
        // before it tries again.
        holder.Wait();
        if (atStart) {
            EXPECT_EQ(store->Ready(left, error), HistoryStep::Done) << error;
        } else {
            // No new events are passed in: this write has only the one kept from the failed pass
            // to bring into the file.
            EXPECT_TRUE(store->Write(kDayStart + 1, {}, true, error)) << error;
            EXPECT_EQ(store->Pending(), 0u);
        }
    }
    auto reader = HistoryReader::Open(path, error);
    ASSERT_NE(reader, nullptr) << error;
    std::vector<CallEntry> calls;
    ASSERT_TRUE(reader->Calls({}, calls, error)) << error;
    // Exactly one row: the event held back was neither lost nor written twice.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "ANN LEE");
}

TEST(HistoryStoreTest, ADateIsExactlyYearMonthDay) {
    // Many of the refused texts are ten characters long like a real date, so the length alone does
    // not settle it: each place must hold a digit or a dash. The one with a zero byte is given its
    // length of 12, as it would otherwise end at that byte and look right. 29 February passes in
    // 2024, a leap year, and fails in 2027.
    const std::pair<std::string, bool> cases[] = {
        {"2027-01-04", true},
        {"2024-02-29", true},
        {"2027-02-29", false},
        {std::string("2027-01-04\0x", 12), false},
        {"2027- 1- 4", false},
        {"2027-+1-+4", false},
        {"+027-01-04", false},
        {" 2027-01-4", false},
        {"2027-01-04x", false},
        {"2027/01/04", false},
        {"", false},
    };
    for (const auto& [date, taken] : cases) {
        // Asks only whether there is a value, since the second a local day starts at depends on
        // the time zone of the machine.
        EXPECT_EQ(LocalDateStart(date).has_value(), taken) << date;
    }
}
