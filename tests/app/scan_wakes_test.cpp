// --scan on a local file wakes when the usernet file is written or replaced,
// with no tick of its timer due (an interval of a minute, and the test's
// clock never moved); on a FUSE file system, whose other side's writes the
// kernel never sees, it reads at the interval as before.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "platform/win/win.h"
#include "program_fixture.h"
#include "support/child_process.h"
#include "support/file_bytes.h"
#include "support/usernet_file.h"

namespace {

constexpr LONG kMinute = 60'000;
constexpr std::int64_t kMinuteMicros = std::int64_t{kMinute} * 1000;

std::vector<NodeRecord> Callers(unsigned nodes, unsigned paging = 0) {
    std::vector<NodeRecord> records;
    for (unsigned k = 1; k <= nodes; ++k) {
        records.push_back(
            MakeRecord(k == paging ? 'P' : 'D', "CALLER " + std::to_string(k), "", "", ""));
    }
    return records;
}

bool StartsWith(const std::string& text, const std::string& head) {
    return text.rfind(head, 0) == 0;
}

struct WakeCase {
    const char* name;
    // What a node or the BBS does to the file at path (of 250 nodes).
    std::function<void(const std::string& path)> change;
    unsigned node;     // the line that shows it
    const char* line;  // how that line begins then
};

class ScanWakeTest : public ProgramTest, public ::testing::WithParamInterface<WakeCase> {};

TEST_P(ScanWakeTest, AChangeShowsWithNoTickDue) {
    Screen(80, 25);
    const std::string path = MakeUsernet(250, Callers(250));
    MakeSettings(path, kMinute);
    g_app.scanEveryNode = true;
    std::int64_t before = 0;
    Step([&](win::HeadlessDisplay& d) {
        EXPECT_EQ(ListLineOf(200),
                  "Node 200: In DOOR, CALLER 200, , No Operation Logged, No Message");
        before = d.NowMicros();
        GetParam().change(path);
    });
    Step([&](win::HeadlessDisplay& d) {
        EXPECT_EQ(d.NowMicros(), before) << "the test's clock moved: a tick could have read it";
        EXPECT_TRUE(StartsWith(ListLineOf(GetParam().node), GetParam().line))
            << ListLineOf(GetParam().node);
        EXPECT_TRUE(d.Shows("Node 1:")) << d.Text();
        // Quiet again, the loop waits for the next tick a minute on at most.
        EXPECT_GT(d.LastTimeoutMicros(), kMinuteMicros / 2);
        EXPECT_LE(d.LastTimeoutMicros(), kMinuteMicros);
        d.PressKey(win::Key::F3);
    });
    EXPECT_EQ(Run(), 0);
}

void RenameOver(const std::string& path, const std::vector<unsigned char>& image) {
    const std::string fresh = path + ".new";
    WriteBytes(fresh, image);
    std::filesystem::rename(fresh, path);
}

INSTANTIATE_TEST_SUITE_P(
    Scan, ScanWakeTest,
    ::testing::Values(WakeCase{"WrittenInPlace",
                               [](const std::string& path) {
                                   SetUsernetStatus(path, 250, 200, 'P');
                               },
                               200, "Node 200: Paging SysOp, CALLER 200"},
                      WakeCase{"RenamedOver",
                               [](const std::string& path) {
                                   RenameOver(path, UsernetImage(152, 250, Callers(250, 7)));
                               },
                               7, "Node 7: Paging SysOp, CALLER 7"},
                      WakeCase{"RenamedOverWithMoreNodes",
                               [](const std::string& path) {
                                   RenameOver(path, UsernetImage(152, 300, Callers(300, 300)));
                               },
                               300, "Node 300: Paging SysOp, CALLER 300"}),
    [](const auto& param) { return std::string(param.param.name); });

// The file moved away is an event of its folder too: the warning a tick
// would give comes at once, and the file back is read again.
TEST_F(ProgramTest, ScanSaysAtOnceWhenTheFileIsMovedAway) {
    Screen(80, 25);
    const std::string path = MakeUsernet(8, Callers(8));
    MakeSettings(path, kMinute);
    g_app.scanEveryNode = true;
    std::int64_t before = 0;
    Step([&](win::HeadlessDisplay& d) {
        before = d.NowMicros();
        std::filesystem::rename(path, path + ".away");
    });
    Step([&](win::HeadlessDisplay& d) {
        EXPECT_EQ(d.NowMicros(), before);
        EXPECT_TRUE(d.Shows("Read permission failure.")) << d.Text();
        d.PressKey(win::Key::Enter);
    });
    Step([&](win::HeadlessDisplay&) {
        std::vector<unsigned char> bytes = UsernetImage(152, 8, Callers(8, 4));
        WriteBytes(path + ".new", bytes);
        std::filesystem::rename(path + ".new", path);
    });
    Step([&](win::HeadlessDisplay& d) {
        EXPECT_TRUE(StartsWith(ListLineOf(4), "Node 4: Paging SysOp")) << ListLineOf(4);
        d.PressKey(win::Key::F3);
    });
    EXPECT_EQ(Run(), 0);
}

// A folder of the test's own through bindfs, a real FUSE file system.
class FuseFolder {
  public:
    explicit FuseFolder(const std::string& under) : under_(under), at_(under + ".fuse") {
        std::filesystem::create_directories(under_);
        std::filesystem::create_directories(at_);
        const ProcessResult mount = RunProcess({"/usr/bin/bindfs", under_, at_});
        mounted_ = mount.exitCode == 0;
        why_ = mount.err;
    }
    ~FuseFolder() {
        if (mounted_) RunProcess({"/usr/bin/fusermount", "-u", at_});
    }
    FuseFolder(const FuseFolder&) = delete;
    FuseFolder& operator=(const FuseFolder&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& why() const { return why_; }
    std::string File(const std::string& name) const { return at_ + "/" + name; }

  private:
    std::string under_, at_;
    bool mounted_ = false;
    std::string why_;
};

TEST_F(ProgramTest, ScanOnAFuseFileSystemReadsAtTheInterval) {
    Screen(80, 25);
    const std::string local = MakeUsernet(8, Callers(8));
    FuseFolder fuse(std::filesystem::path(local).parent_path().string() + "/share");
    ASSERT_TRUE(fuse.mounted()) << "bindfs (FUSE) is needed for this test: " << fuse.why();
    const std::string path = fuse.File("usernet.dat");
    WriteBytes(path, UsernetImage(152, 8, Callers(8)));
    MakeSettings(path, kMinute);
    g_app.scanEveryNode = true;
    Step([&](win::HeadlessDisplay&) {
        EXPECT_EQ(ListLineOf(3), "Node 3: In DOOR, CALLER 3, , No Operation Logged, No Message");
        SetUsernetStatus(path, 8, 3, 'P');
    });
    Step([&](win::HeadlessDisplay&) {
        // No event from this file system: nothing before the tick.
        EXPECT_EQ(ListLineOf(3), "Node 3: In DOOR, CALLER 3, , No Operation Logged, No Message");
    });
    Wait(kMinute);
    Step([&](win::HeadlessDisplay& d) {
        EXPECT_TRUE(StartsWith(ListLineOf(3), "Node 3: Paging SysOp")) << ListLineOf(3);
        d.PressKey(win::Key::F3);
    });
    EXPECT_EQ(Run(), 0);
}

// A quiet file at 100 ms: the ticks come a second apart while a caller's
// look can age (probably hung once old), and only for the safety read of
// every 30 s when none can; a write still shows at once.
struct QuietCase {
    const char* name;
    unsigned char status;      // of every node
    std::int64_t mostMicros;   // the loop's longest wait for a tick
    std::int64_t leastMicros;  // and its shortest once quiet
};

class ScanQuietTest : public ProgramTest, public ::testing::WithParamInterface<QuietCase> {};

TEST_P(ScanQuietTest, TicksOnlyForWhatCanChangeWithNoWrite) {
    Screen(80, 25);
    std::vector<NodeRecord> records;
    for (unsigned k = 1; k <= 8; ++k) {
        records.push_back(
            MakeRecord(GetParam().status, GetParam().status == ' ' ? "" : "ANN", "", "", ""));
    }
    const std::string path = MakeUsernet(8, records);
    MakeSettings(path, 100);
    g_app.scanEveryNode = true;
    Wait(2000);
    Step([&](win::HeadlessDisplay& d) {
        EXPECT_GT(d.LastTimeoutMicros(), GetParam().leastMicros);
        EXPECT_LE(d.LastTimeoutMicros(), GetParam().mostMicros);
        SetUsernetStatus(path, 8, 5, 'P');
    });
    Step([&](win::HeadlessDisplay& d) {
        EXPECT_TRUE(StartsWith(ListLineOf(5), "Node 5: Paging SysOp")) << ListLineOf(5);
        d.PressKey(win::Key::F3);
    });
    EXPECT_EQ(Run(), 0);
}

INSTANTIATE_TEST_SUITE_P(Scan, ScanQuietTest,
                         ::testing::Values(QuietCase{"Callers", 'D', 1'000'000, 100'000},
                                           QuietCase{"IdleNodes", ' ', 30'000'000, 1'000'000}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
