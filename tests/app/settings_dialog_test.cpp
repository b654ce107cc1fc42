// The Settings dialog: what it shows, what it reads back, and the timer it re-arms.
#include "app/app_state.h"
#include "platform/win/win.h"
#include "program_fixture.h"
#include "settings/settings_file.h"
#include "support/file_bytes.h"

using win::Key;

namespace {

// The values count the Tab presses from the path field, where the focus is when the dialog opens,
// so they must follow the dialog's tab order.
enum Field { kPath = 0, kInterval = 1, kPriority = 2 };

// Each case loads an interval of 1000 and loadedPriority, then edits at most one field. The last
// two members are what must be in memory once the dialog has closed and, unless the case cancels,
// in the settings file too.
struct ReadBackCase {
    const char* name;
    LONG loadedPriority;
    int field;  // -1: no edit
    const char* typed;
    bool cancel;
    LONG interval;
    LONG priority;
};

class SettingsReadBackTest : public ProgramTest,
                             public ::testing::WithParamInterface<ReadBackCase> {};

TEST_P(SettingsReadBackTest, StoresWhatTheFieldsReadBackAs) {
    const ReadBackCase c = GetParam();
    Screen(80, 25);
    MakeSettings(MakeUsernet(2), 1000, c.loadedPriority);
    // The raw bytes are kept so that a cancel is checked against the whole file, not only the
    // interval and the priority.
    const std::vector<unsigned char> before = ReadBytes(File(kSettingsFileName));
    Step([](win::HeadlessDisplay& d) { d.TypeChar('s', true); });
    Step([&](win::HeadlessDisplay& d) {
        ASSERT_TRUE(d.Shows("Korvane/2 Settings")) << d.Text();
        if (c.field >= 0) {
            for (int i = 0; i < c.field; ++i) d.PressKey(Key::Tab);
            d.PressKey(Key::End);
            // Backspace deletes leftwards from the end, and 12 presses outnumber the characters in
            // either number field, so the typed text stands alone. An empty text leaves the field
            // blank.
            for (int i = 0; i < 12; ++i) d.PressKey(Key::Backspace);
            d.TypeText(c.typed);
        }
        // Enter is pressed even when nothing was edited, so a value the field cannot hold in full
        // changes on OK: a loaded -100 is cut to three characters and comes back as -10.
        d.PressKey(c.cancel ? Key::Escape : Key::Enter);
    });
    Step([&](win::HeadlessDisplay& d) {
        EXPECT_FALSE(d.Shows("Korvane/2 Settings"));
        EXPECT_EQ(g_app.settings.interval, c.interval);
        EXPECT_EQ(g_app.settings.priority, c.priority);
        if (c.cancel) {
            EXPECT_EQ(ReadBytes(File(kSettingsFileName)), before);
        } else {
            EXPECT_EQ(StoredSettings().interval, c.interval);
            EXPECT_EQ(StoredSettings().priority, c.priority);
        }
    });
    EXPECT_EQ(Run(), 0);
}

// Reading stops at the first character that is no digit, so "1x5" gives 1; a text with no leading
// number, such as "abc" or an empty one, gives 0. The sixth digit of "123456" is lost to the
// field's length.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsReadBackTest,
    ::testing::Values(ReadBackCase{"IntervalStopsAtNonDigit", 5, kInterval, "1x5", false, 1, 5},
                      ReadBackCase{"NegativePriority", 5, kPriority, "-3", false, 1000, -3},
                      ReadBackCase{"EmptyInterval", 5, kInterval, "", false, 0, 5},
                      ReadBackCase{"NonNumericPriority", 5, kPriority, "abc", false, 1000, 0},
                      ReadBackCase{"SixDigitsReadAsFive", 5, kInterval, "123456", false, 12345, 5},
                      ReadBackCase{"PriorityCutToThreeCharacters", -100, -1, "", false, 1000, -10},
                      ReadBackCase{"CancelChangesNothing", 5, kInterval, "77", true, 1000, 5}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ProgramTest, SettingsDialogOpensWithTheStoredValues) {
    Screen(80, 25);
    MakeSettings(MakeUsernet(2), 1000, 5);
    Step([](win::HeadlessDisplay& d) { d.TypeChar('S', true); });
    Step([](win::HeadlessDisplay& d) {
        int row = 0, col = 0;
        ASSERT_TRUE(d.Find("Update interval (milliseconds)", &row, &col)) << d.Text();
        EXPECT_NE(d.Line(row).find("1000"), std::string::npos);
        ASSERT_TRUE(d.Find("Process priority (+-32)", &row, &col));
        // The space before the 5 makes it the start of the number, so a 15 would not pass.
        EXPECT_NE(d.Line(row).find(" 5"), std::string::npos);
        EXPECT_TRUE(d.Shows(g_app.usernetPathOpened));
        d.PressKey(Key::Escape);
    });
    EXPECT_EQ(Run(), 0);
}

// The new interval counts from OK: a 20-second timer does not hold it back
// until its own next tick.
TEST_F(ProgramTest, NewIntervalTakesEffectAtOnce) {
    Screen(80, 25);
    // 64 nodes are more than the 17 polls expected after OK, so the counts stay within one round
    // of the list.
    MakeSettings(MakeUsernet(64), 20000);
    unsigned before = 0, first = 0, after = 0;
    CountPolls(4000, &before);
    Step([](win::HeadlessDisplay& d) { d.TypeChar('s', true); });
    Step([](win::HeadlessDisplay& d) {
        d.PressKey(Key::Tab);
        d.PressKey(Key::End);
        for (int i = 0; i < 6; ++i) d.PressKey(Key::Backspace);
        d.TypeText("250");
        d.PressKey(Key::Enter);
    });
    // Counting starts at OK: one poll in the first 250 ms, then 4000 / 250 = 16. Had the old timer
    // stayed, both counts would be 0, as its tick at 20000 ms lies beyond the 8250 ms counted in
    // all.
    CountPolls(250, &first);
    CountPolls(4000, &after);
    Key(Key::F3);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(before, 0u);
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(after, 16u);
    EXPECT_EQ(StoredSettings().interval, 250);
}

// A typed interval runs as typed until the next start, except below 1: a
// negative one would be a timer of some 49 days, and the list would stop.
TEST_F(ProgramTest, TypedIntervalBelowOneRunsAsTheFileWouldLoadIt) {
    struct Case {
        const char* typed;
        unsigned polls;  // in 2000 ms
        LONG stored;
    };
    // The three values below 1 run alike, 20 polls in 2000 ms or one each 100 ms, while the file
    // keeps the number as typed. From 1 up the typed value is the period: 2000 / 50 = 40.
    for (const Case& c : {Case{"-5", 20, -5}, Case{"0", 20, 0}, Case{"-3000", 20, -3000},
                          Case{"50", 40, 50}, Case{"1", 2000, 1}}) {
        SCOPED_TRACE(c.typed);
        Screen(80, 25);
        // The 1 ms case makes 2000 polls, and 3000 nodes keep even those within one round.
        MakeSettings(MakeUsernet(3000), 1000);
        unsigned polls = 0;
        Step([](win::HeadlessDisplay& d) { d.TypeChar('s', true); });
        Step([&](win::HeadlessDisplay& d) {
            d.PressKey(Key::Tab);
            d.PressKey(Key::End);
            for (int i = 0; i < 6; ++i) d.PressKey(Key::Backspace);
            d.TypeText(c.typed);
            d.PressKey(Key::Enter);
        });
        CountPolls(2000, &polls);
        Key(Key::F3);
        EXPECT_EQ(Run(), 0);
        EXPECT_EQ(polls, c.polls);
        EXPECT_EQ(StoredSettings().interval, c.stored);
    }
}

}  // namespace
