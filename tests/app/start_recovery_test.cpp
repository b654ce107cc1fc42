// A start that cannot go on: a file that is no usernet file, or an empty one,
// leads back to the Settings dialog as a path that does not open does; a
// fatal stop leaves one line on standard error naming the file and why.
#include <string>
#include <vector>

#include "app/app_state.h"
#include "program_fixture.h"
#include "support/file_bytes.h"

using win::Key;

namespace {

struct BadFileCase {
    const char* name;
    std::vector<unsigned char> bytes;
    const char* box;     // the header's own message
    const char* reason;  // what the line on stderr says of it
};

std::vector<unsigned char> Text(const std::string& text) {
    return {text.begin(), text.end()};
}

const BadFileCase kBadFiles[] = {
    {"NotAUsernetFile", Text("root:x:0:0:root:/root:/bin/bash\n"), "Invalid version, or corupted",
     "not a usernet file"},
    {"Empty", {}, "Read error", "cannot read a usernet header"},
};

class BadHeaderTest : public ProgramTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadHeaderTest, LeadsToSettingsWhereAGoodPathGoesOn) {
    const BadFileCase& c = GetParam();
    Screen(80, 25);
    const std::string good = MakeUsernet(3);
    const std::string bad = File("bad.dat");
    WriteBytes(bad, c.bytes);
    MakeSettings(bad);
    ExpectBox(c.box);
    Step([&](win::HeadlessDisplay& d) {
        ASSERT_TRUE(d.Shows("Korvane/2 Settings")) << d.Text();
        d.PressKey(Key::End);
        for (std::size_t i = 0; i < bad.size(); ++i) d.PressKey(Key::Backspace);
        d.TypeText(good);
        d.PressKey(Key::Enter);
    });
    Wait(4000);  // a pass of the three nodes
    Step([](win::HeadlessDisplay& d) {
        EXPECT_TRUE(d.Shows("Node 3: NoCaller (clear), , , No Operation Logged, No Message"))
            << d.Text();
        EXPECT_EQ(g_app.nodeCount, 3u);
        d.PressKey(Key::F3);
    });
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(std::string(StoredSettings().usernetPath), good);
}

TEST_P(BadHeaderTest, CancelEndsWithTheFileAndTheReasonOnStandardError) {
    const BadFileCase& c = GetParam();
    EXPECT_EXIT(
        {
            Screen(80, 25);
            WriteBytes(File("bad.dat"), c.bytes);
            MakeSettings(File("bad.dat"));
            ExpectBox(c.box);
            Key(Key::Escape);
            ExpectBox("Terminating The Process");
            std::exit(Run() == 0 ? 99 : 98);
        },
        ::testing::ExitedWithCode(3), std::string("korvane2: /.*/bad.dat: ") + c.reason);
}

INSTANTIATE_TEST_SUITE_P(Files, BadHeaderTest, ::testing::ValuesIn(kBadFiles),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(ProgramTest, MissingFileEndsWithItsNameAndTheReasonOnStandardError) {
    EXPECT_EXIT(
        {
            MakeSettings(File("nowhere.dat"));
            Screen(80, 25);
            ExpectBox("Check your path under settings");
            Key(Key::Escape);
            ExpectBox("Terminating The Process");
            std::exit(Run() == 0 ? 99 : 98);
        },
        ::testing::ExitedWithCode(3), "korvane2: /.*/nowhere.dat: No such file or directory\n");
}

TEST_F(ProgramTest, FolderEndsWithItsNameAndTheReasonOnStandardError) {
    EXPECT_EXIT(
        {
            MakeSettings(File(""));
            Screen(80, 25);
            ExpectBox("Check your path under settings");
            Key(Key::Escape);
            ExpectBox("Terminating The Process");
            std::exit(Run() == 0 ? 99 : 98);
        },
        ::testing::ExitedWithCode(3), "korvane2: /.*: Is a directory\n");
}

}  // namespace
