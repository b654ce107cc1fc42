// Alt+letter as a stock xterm sends it: the letter's code point with the
// high bit set. It is Alt+letter where no entry field takes text, and the
// character itself in an entry field.
#include <string>

#include "app/app_state.h"
#include "program_fixture.h"

using win::Key;

namespace {

TEST_F(ProgramTest, EightBitAltSOpensSettingsAndIsACharacterInItsFields) {
    Screen(80, 25);
    const std::string path = MakeUsernet(2);
    MakeSettings(path, 1000);
    Step([](win::HeadlessDisplay& d) { d.TypeChar(U'\u00F3'); });  // Alt+s
    Step([](win::HeadlessDisplay& d) {
        ASSERT_TRUE(d.Shows("Korvane/2 Settings")) << d.Text();
        d.PressKey(Key::End);
        d.TypeChar(U'\u00F3');
        d.TypeChar(U'\u00C9');  // Alt+I, as a letter here
    });
    Step([&](win::HeadlessDisplay& d) {
        EXPECT_TRUE(d.Shows(path + "\u00F3\u00C9")) << d.Text();
        d.PressKey(Key::Escape);
    });
    Step([](win::HeadlessDisplay& d) {
        EXPECT_FALSE(d.Shows("Korvane/2 Settings"));
        d.TypeChar(U'\u00E1');  // Alt+a: About
    });
    Step([](win::HeadlessDisplay& d) {
        EXPECT_TRUE(d.Shows("Product Information")) << d.Text();
        d.PressKey(Key::Enter);
        d.TypeChar(U'\u00EF');  // Alt+o: the Options menu
    });
    Step([](win::HeadlessDisplay& d) {
        EXPECT_TRUE(d.Shows("Settings")) << d.Text();
        EXPECT_TRUE(d.Shows("Quit"));
        d.TypeChar(U'\u00F8');  // Alt+x within the menu: Quit's accelerator letter
    });
    EXPECT_EQ(Run(), 0);
}

TEST_F(ProgramTest, EightBitAltXQuits) {
    Screen(80, 25);
    MakeSettings(MakeUsernet(2), 1000);
    Step([](win::HeadlessDisplay& d) { d.TypeChar(U'\u00F8'); });  // Alt+x
    Step([](win::HeadlessDisplay&) { ADD_FAILURE() << "still running after Alt+x"; });
    EXPECT_EQ(Run(), 0);
}

}  // namespace
