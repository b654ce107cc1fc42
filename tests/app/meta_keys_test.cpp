// Alt+letter in xterm's eight-bit meta form: the letter's code point with the
// high bit set. Only where the user's locale has no characters past ASCII is
// it Alt+letter (where no entry field takes text; the character itself in an
// entry field); in any other locale it is the letter typed: ø is a key of its
// own on Danish and Norwegian keyboards.
#include <string>
#include <vector>

#include "app/app_state.h"
#include "program_fixture.h"

using win::Key;

namespace {

TEST_F(ProgramTest, EightBitAltSOpensSettingsAndIsACharacterInItsFieldsInAnAsciiLocale) {
    Screen(80, 25).SetEightBitMetaIsAlt(true);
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

TEST_F(ProgramTest, EightBitAltXQuitsInAnAsciiLocale) {
    Screen(80, 25).SetEightBitMetaIsAlt(true);
    MakeSettings(MakeUsernet(2), 1000);
    Step([](win::HeadlessDisplay& d) { d.TypeChar(U'\u00F8'); });  // Alt+x
    Step([](win::HeadlessDisplay&) { ADD_FAILURE() << "still running after Alt+x"; });
    EXPECT_EQ(Run(), 0);
}

// Letters of the locale in the main window: none quits or opens anything (the
// Yes/No box, Settings, Help, About, the Options menu), and the list stays
// in front until F3.
TEST_F(ProgramTest, EightBitLettersOfTheLocaleAreNoAltKeys) {
    Screen(80, 25);
    MakeSettings(MakeUsernet(2), 1000);
    const std::vector<char32_t> letters = {U'\u00F8', U'\u00D8', U'\u00F3',
                                           U'\u00E8', U'\u00E1', U'\u00EF'};
    std::size_t checked = 0;  // a letter that ended the program leaves the rest unchecked
    for (const char32_t letter :
         {U'\u00F8', U'\u00D8', U'\u00F3', U'\u00E8', U'\u00E1', U'\u00EF'}) {
        Step([letter](win::HeadlessDisplay& d) { d.TypeChar(letter); });
        Step([letter, &checked](win::HeadlessDisplay& d) {
            SCOPED_TRACE(static_cast<unsigned>(letter));
            ++checked;
            EXPECT_TRUE(d.Shows("Node 2:")) << d.Text();
            for (const char* opened : {"Korvane/2 Settings", "Online help", "Product Information",
                                       "Quit", "Go to Node"}) {
                EXPECT_FALSE(d.Shows(opened)) << opened << "\n" << d.Text();
            }
        });
    }
    Key(Key::F3);
    Step([](win::HeadlessDisplay&) { ADD_FAILURE() << "still running after F3"; });
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(checked, letters.size());
}

}  // namespace
