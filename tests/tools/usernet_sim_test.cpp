/*
 * Tests the usernet simulator through its command line: each test runs a subcommand as a child
 * process, then reads the file it left behind and decodes records from the raw bytes. Most compare
 * the bytes before and after, to show that a command changes its own record and nothing around it.
 * RecordIn and the layout helpers turn a node number into a file offset, so they must agree with
 * the layout the simulator writes. Tests that need a process still running use BackgroundProcess
 * and wait for a sign of life before they go on.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/settings_record.h"
#include "sim_stamp.h"
#include "support/child_process.h"
#include "support/file_bytes.h"
#include "support/other_process.h"
#include "support/temp_dir.h"
#include "support/usernet_file.h"
#include "usernet/status_line.h"
#include "usernet/status_text.h"

namespace {

using Bytes = std::vector<unsigned char>;

ProcessResult Sim(std::vector<std::string> args) {
    args.insert(args.begin(), USERNET_SIM_PATH);
    return RunProcess(args);
}

// Node numbers start at 1. The node count is needed too, since the place where the records begin
// depends on it. The copy does not check the size: the file must hold at least 189 bytes from the
// record's offset on.
NodeRecord RecordIn(const Bytes& file, unsigned nodeCount, unsigned k) {
    RecordImage image{};
    const auto offset = static_cast<long>(RecordOffset(nodeCount, k));
    std::copy(file.begin() + offset, file.begin() + offset + 189, image.begin());
    return DecodeNodeRecord(image);
}

class SimToolTest : public ::testing::Test {
  protected:
    TempDir dir_;
    std::string path_ = dir_.File("usernet.dat");
};

TEST_F(SimToolTest, CreateWritesHeaderClearBitAreasAndIdleNodes) {
    struct Case {
        unsigned nodes;
        std::string version;
        unsigned expectedVersion;
    };
    // With no version given the file gets 150. Versions 149 and 156 are written without complaint
    // although the status tool refuses them, and a file of no nodes at all is allowed.
    const Case cases[] = {{8, "", 150}, {9, "155", 155}, {0, "156", 156}, {17, "149", 149}};
    for (const auto& c : cases) {
        std::vector<std::string> args = {"create", path_, "--nodes", std::to_string(c.nodes)};
        if (!c.version.empty()) args.insert(args.end(), {"--version", c.version});
        ASSERT_EQ(Sim(args).exitCode, 0);

        NodeRecord idle = MakeRecord(' ', "", "", "", "");
        idle.lastUpdate = 0;  // a created node has never been updated
        Bytes expected =
            UsernetImage(c.expectedVersion, c.nodes, std::vector<NodeRecord>(c.nodes, idle), 0);
        // create leaves this word zero, so the bytes that the test helper put there are cleared
        // before the whole files are compared. The header is 6 bytes long, so both indexes exist
        // even with no nodes.
        expected[4] = expected[5] = 0;  // the third header word
        EXPECT_EQ(ReadBytes(path_), expected) << c.nodes;
    }
}

TEST_F(SimToolTest, SetChangesOnlyThatRecordsFields) {
    // Every text starts as OLD and the spare bytes and mail flag are not zero, so a field that set
    // touches without being asked, or fails to clear when asked, shows up below.
    std::vector<NodeRecord> records(3, MakeRecord('0', "OLD", "OLD", "OLD", "OLD"));
    for (auto& r : records) {
        r.spare[0] = 0x12;
        r.spare[1] = 0x34;
        r.mailWaiting = 1;
    }
    WriteBytes(path_, UsernetImage(150, 3, records));
    const Bytes before = ReadBytes(path_);
    const ProcessResult r =
        Sim({"set", path_, "--node", "2", "--status", "D", "--name", "JOHN SMITH", "--city",
             "DENVER CO", "--operation", "", "--mail", "0", "--time", "01:02:05"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Bytes after = ReadBytes(path_);
    ASSERT_EQ(after.size(), before.size());
    const std::size_t offset = RecordOffset(3, 2);
    // Every byte outside node 2's 189 must be as it was, neighbouring records and header included.
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (i < offset || i >= offset + 189) {
            ASSERT_EQ(after[i], before[i]) << i;
        }
    }
    const NodeRecord node2 = RecordIn(after, 3, 2);
    EXPECT_EQ(node2.status, 'D');
    EXPECT_EQ(node2.mailWaiting, 0);
    EXPECT_EQ(node2.spare[0], 0x12);
    EXPECT_EQ(FieldText(node2.name, 26), "JOHN SMITH");
    EXPECT_EQ(FieldText(node2.city, 25), "DENVER CO");
    EXPECT_EQ(FieldText(node2.operation, 49), "");
    // No --message was given, so the old text stays. The operation above was given as an empty
    // string, which is a value to store and not the same as leaving the option out.
    EXPECT_EQ(FieldText(node2.message, 81), "OLD");
    EXPECT_EQ(node2.lastUpdate, 3725);

    // The status may be given as a number as well as a character. The escape byte in the name is
    // stored as it stands; making control bytes harmless is left to whoever displays the record.
    ASSERT_EQ(
        Sim({"set", path_, "--node", "3", "--status", "0x49", "--name", std::string("\x1b[2J", 4)})
            .exitCode,
        0);
    const NodeRecord node3 = RecordIn(ReadBytes(path_), 3, 3);
    EXPECT_EQ(node3.status, 0x49);
    EXPECT_EQ(FieldText(node3.name, 26), "\x1b[2J");
}

TEST_F(SimToolTest, SetRefusesBadValues) {
    ASSERT_EQ(Sim({"create", path_, "--nodes", "3"}).exitCode, 0);
    const Bytes before = ReadBytes(path_);
    struct Case {
        std::vector<std::string> args;
        int exit;
    };
    // Exit 2 is for a value that does not fit, 64 for a command line that is wrong in itself. The
    // name and the city are exactly as long as their fields, 26 and 25 bytes, which leaves no room
    // for an ending zero; 0x100 is one more than a status byte holds.
    const Case cases[] = {
        {{"--node", "0"}, 2},
        {{"--node", "4"}, 2},
        {{"--node", "1", "--name", std::string(26, 'n')}, 2},
        {{"--node", "1", "--city", std::string(25, 'c')}, 2},
        {{"--node", "1", "--status", "0x100"}, 2},
        {{"--node", "1", "--time", "12:60:00"}, 2},
        {{"--node", "1", "--mail", "2"}, 64},
        {{"--status", "D"}, 64},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"set", path_};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(Sim(args).exitCode, c.exit) << c.args.back();
    }
    // Compared once after all the cases: not one of the refusals may have written a byte, not even
    // where the node number was good.
    EXPECT_EQ(ReadBytes(path_), before);
    EXPECT_EQ(Sim({"set", dir_.File("none.dat"), "--node", "1"}).exitCode, 1);
}

// Texts go into the record in code page 437, one byte a character, from the
// locale's encoding; a plain-ASCII locale reads them as UTF-8.
TEST_F(SimToolTest, SetStoresTextInCodePage437) {
    ASSERT_EQ(Sim({"create", path_, "--nodes", "1"}).exitCode, 0);
    std::string oes;
    for (int i = 0; i < 25; ++i) oes += "\xc3\xb6";  // 25 times "ö", 50 bytes of UTF-8
    struct Case {
        const char* locale;
        std::string option, text;
        int exit;
        std::string stored;  // the field's text in the record, where the set succeeds
    };
    // The length limit counts characters after conversion, not bytes of input: 25 times "ö" is 50
    // bytes of UTF-8 but 25 in the record, which fits the name, while a 26th is refused. A
    // character with no place in the code page is refused, not replaced.
    const Case cases[] = {
        {"C.UTF-8", "--city", "K\xc3\xb6ln", 0, "K\x94ln"},
        {"C", "--city", "K\xc3\xb6ln", 0, "K\x94ln"},
        {"C.UTF-8", "--name", "\xc3\x86GIR \xc3\x9f", 0, "\x92GIR \xe1"},
        {"C.UTF-8", "--name", oes, 0, std::string(25, '\x94')},
        {"C.UTF-8", "--name", oes + "\xc3\xb6", 2, ""},
        {"C.UTF-8", "--city", "\xe2\x82\xac", 2, ""},  // the euro sign: not in code page 437
        {"C.UTF-8", "--city", "K\xf6ln", 2, ""},       // not UTF-8
    };
    for (const auto& c : cases) {
        const std::string what = std::string(c.locale) + " " + c.option + " " + c.text;
        const Bytes before = ReadBytes(path_);
        // env sets the locale for this one child, so the test program's own locale stays as it is.
        EXPECT_EQ(RunProcess({"/usr/bin/env", std::string("LC_ALL=") + c.locale, USERNET_SIM_PATH,
                              "set", path_, "--node", "1", c.option, c.text})
                      .exitCode,
                  c.exit)
            << what;
        const NodeRecord record = RecordIn(ReadBytes(path_), 1, 1);
        if (c.exit != 0) {
            // A refused text must leave the file as the case before left it, with no part of the
            // field written.
            EXPECT_EQ(ReadBytes(path_), before) << what;
        } else if (c.option == "--city") {
            EXPECT_EQ(FieldText(record.city, sizeof record.city), c.stored) << what;
        } else {
            EXPECT_EQ(FieldText(record.name, sizeof record.name), c.stored) << what;
        }
    }
    // --raw: the bytes are code page 437 already, and stored as given.
    ASSERT_EQ(Sim({"set", path_, "--node", "1", "--raw", "--city", "K\x94ln \x9b"}).exitCode, 0);
    const NodeRecord raw = RecordIn(ReadBytes(path_), 1, 1);
    EXPECT_EQ(FieldText(raw.city, sizeof raw.city), "K\x94ln \x9b");
}

TEST_F(SimToolTest, LockHoldsTheRecordUntilItEnds) {
    ASSERT_EQ(Sim({"create", path_, "--nodes", "4"}).exitCode, 0);
    BackgroundProcess holder({USERNET_SIM_PATH, "lock", path_, "--node", "3", "--seconds", "60"});
    ASSERT_EQ(holder.ReadLine(10000), std::optional<std::string>("locked node 3"));

    // The lock must cover the record's first byte to its last, at offset 188, and stop there: the
    // records of nodes 2 and 4 on either side stay free.
    EXPECT_FALSE(OtherProcessCanLock(path_, RecordOffset(4, 3), 189));
    EXPECT_FALSE(OtherProcessCanLock(path_, RecordOffset(4, 3) + 188, 1));
    EXPECT_TRUE(OtherProcessCanLock(path_, RecordOffset(4, 2), 189));
    EXPECT_TRUE(OtherProcessCanLock(path_, RecordOffset(4, 4), 189));
    // The second simulator must fail because the record is taken, and say which node it was.
    const ProcessResult second = Sim({"lock", path_, "--node", "3", "--seconds", "0"});
    EXPECT_EQ(second.exitCode, 1);
    EXPECT_NE(second.err.find("node 3 is locked by another process"), std::string::npos);

    // The signal ends the hold long before its 60 seconds are up, and counts as a normal end with
    // exit code 0.
    holder.Signal(SIGTERM);
    EXPECT_EQ(holder.Wait(), 0);
    EXPECT_TRUE(OtherProcessCanLock(path_, RecordOffset(4, 3), 189));
}

TEST_F(SimToolTest, RunWritesOnlyRecordsAndEveryOneChecksOut) {
    const unsigned n = 8;
    // Bit areas and spare bytes a node must leave alone.
    std::vector<NodeRecord> idle(n, MakeRecord(' ', "", "", "", ""));
    // A marker that run has no reason to change. The loop below looks for it in each record, so an
    // update that rebuilt the record from nothing would be caught.
    for (auto& r : idle) r.spare[1] = 0x5A;
    WriteBytes(path_, UsernetImage(151, n, idle, 0xC3));
    const Bytes before = ReadBytes(path_);

    const ProcessResult run = Sim({"run", path_, "--rate", "400", "--seconds", "1", "--seed", "7"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const Bytes after = ReadBytes(path_);
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin(), before.begin() + static_cast<long>(RecordBase(n)),
                           after.begin()));

    // Counted here with CheckStamp, then compared with what the simulator's own check command
    // reports. If 7 of the 8 nodes were written, check must print 7 intact and 1 not stamped.
    unsigned stamped = 0;
    for (unsigned k = 1; k <= n; ++k) {
        const NodeRecord record = RecordIn(after, n, k);
        EXPECT_EQ(record.spare[1], 0x5A) << k;
        const StampCheck check = CheckStamp(k, record);
        EXPECT_NE(check, StampCheck::Bad) << k;
        if (check == StampCheck::Good) {
            ++stamped;
            // rfind with position 0 looks at the start of the text alone, so npos means that the
            // status is one the status table knows.
            EXPECT_EQ(std::string(StatusText(record.status)).rfind("Unknown", 0), std::string::npos)
                << k;
        }
    }
    EXPECT_GT(stamped, 0u);

    const ProcessResult check = Sim({"check", path_});
    EXPECT_EQ(check.exitCode, 0) << check.out;
    EXPECT_EQ(check.out, "8 nodes: " + std::to_string(stamped) + " intact, 0 torn, " +
                             std::to_string(n - stamped) + " not stamped, 0 missing\n");
}

// With a pager only that node pages the sysop; with --short every line fits
// the 77 columns of an 80-column frame, and carries no stamp.
TEST_F(SimToolTest, RunWithAPagerAndShortTexts) {
    const unsigned n = 3;
    ASSERT_EQ(Sim({"create", path_, "--nodes", std::to_string(n)}).exitCode, 0);
    unsigned pagerPaged = 0;
    // The file shows just the last state of each node, so a page during a run may be gone by its
    // end. Thirty seeds, each with a nominal 100 updates (2000 a second for 0.05 seconds), give
    // node 2 many chances to be seen paging.
    for (int seed = 1; seed <= 30; ++seed) {
        const ProcessResult run = Sim({"run", path_, "--rate", "2000", "--seconds", "0.05",
                                       "--seed", std::to_string(seed), "--pager", "2", "--short"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const Bytes bytes = ReadBytes(path_);
        for (unsigned k = 1; k <= n; ++k) {
            const NodeRecord record = RecordIn(bytes, n, k);
            if (record.status == 'P') {
                EXPECT_EQ(k, 2u) << "node " << k << " paged";
                ++pagerPaged;
            }
            EXPECT_LE(BuildStatusLine(k, record).size(), 77u) << BuildStatusLine(k, record);
            EXPECT_EQ(record.message[0], '\0') << k;
        }
    }
    EXPECT_GT(pagerPaged, 0u);
    // The pager has to be one of the file's nodes, and 4 is past the last of 3.
    EXPECT_EQ(Sim({"run", path_, "--pager", "4", "--seconds", "0.01"}).exitCode, 2);
}

TEST_F(SimToolTest, CheckFindsATornRecord) {
    ASSERT_EQ(Sim({"create", path_, "--nodes", "3"}).exitCode, 0);
    ASSERT_EQ(Sim({"run", path_, "--rate", "300", "--seconds", "0.5", "--seed", "1"}).exitCode, 0);
    Bytes bytes = ReadBytes(path_);
    // Finds the first node with a good stamp, since a random run need not have written them all.
    // If there is none k ends at 4, and the assertion below stops the test before that is used as
    // a node number. Flipping one bit afterwards changes the operation whatever its first byte
    // was.
    unsigned k = 1;
    while (k <= 3 && CheckStamp(k, RecordIn(bytes, 3, k)) != StampCheck::Good) ++k;
    ASSERT_LE(k, 3u) << "no node was written";
    // Half of another write: the operation changes, the stamp does not.
    bytes[RecordOffset(3, k) + kOperationOffset] ^= 0x20;
    WriteBytes(path_, bytes);
    const ProcessResult check = Sim({"check", path_});
    EXPECT_EQ(check.exitCode, 1);
    EXPECT_NE(check.out.find("node " + std::to_string(k) + ": stamp does not match the record"),
              std::string::npos);
}

TEST_F(SimToolTest, RunStopsCleanlyOnSigterm) {
    ASSERT_EQ(Sim({"create", path_, "--nodes", "2"}).exitCode, 0);
    const Bytes created = ReadBytes(path_);
    // No --seconds is given, so the test relies on the signal to end the run.
    BackgroundProcess run({USERNET_SIM_PATH, "run", path_, "--rate", "50"});
    // Signalled once it is running (its first update is in the file): a
    // SIGTERM before it has taken the stop signals would end it as any
    // program, and a loaded machine can take longer than a fixed pause.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ReadBytes(path_) == created && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(ReadBytes(path_), created) << "the simulator wrote nothing";
    run.Signal(SIGTERM);
    EXPECT_EQ(run.Wait(), 0);
    // The stop must fall between updates: a record cut off in the middle would be reported as torn
    // and make check fail.
    EXPECT_EQ(Sim({"check", path_}).exitCode, 0);
}

TEST_F(SimToolTest, SettingsWritesASettingsRecord) {
    const std::string ini = dir_.File("korvane2.ini");
    ASSERT_EQ(Sim({"settings", ini, "--usernet", path_, "--interval", "250", "--priority", "-3"})
                  .exitCode,
              0);
    const Bytes bytes = ReadBytes(ini);
    // The size has to be right before the copy below, which fills a fixed-size image from the
    // whole file.
    ASSERT_EQ(bytes.size(), kSettingsRecordSize);
    SettingsImage image{};
    std::copy(bytes.begin(), bytes.end(), image.begin());
    const SettingsRecord record = DecodeSettings(image);
    EXPECT_EQ(std::string(record.usernetPath), path_);
    EXPECT_EQ(record.interval, 250);
    EXPECT_EQ(record.priority, -3);
    EXPECT_EQ(record.placement.fl, 0u);
    EXPECT_TRUE(std::all_of(std::begin(record.reserved), std::end(record.reserved),
                            [](UCHAR b) { return b == 0; }));

    // The same file is written again with the two options left out, so the earlier 250 and -3 must
    // give way to the defaults and not be kept.
    ASSERT_EQ(Sim({"settings", ini, "--usernet", path_}).exitCode, 0);
    const Bytes defaults = ReadBytes(ini);
    std::copy(defaults.begin(), defaults.end(), image.begin());
    EXPECT_EQ(DecodeSettings(image).interval, 1000);
    EXPECT_EQ(DecodeSettings(image).priority, 5);
    // A path of 150 characters is too long for the record and is refused, not cut short.
    EXPECT_EQ(Sim({"settings", ini, "--usernet", std::string(150, 'p')}).exitCode, 2);

    // Maximised: the flags the window system reports for such a frame.
    ASSERT_EQ(Sim({"settings", ini, "--usernet", path_, "--maximized"}).exitCode, 0);
    const Bytes maximised = ReadBytes(ini);
    std::copy(maximised.begin(), maximised.end(), image.begin());
    EXPECT_EQ(DecodeSettings(image).placement.fl, 0x0808u);
}

}  // namespace
