// The About dialog's two drawn lines.
#include "dialogs/about_dialog.h"

#include "platform/win/win.h"
#include "program_fixture.h"

using win::Key;

namespace {

struct AboutCase {
    int cols;
    int buildColumn;  // the build line's pixel x over the cell width
};

class AboutTest : public ProgramTest, public ::testing::WithParamInterface<AboutCase> {};

// 80 columns are a 480-pixel screen (the narrow class); 128 columns 1024 pixels.
TEST_P(AboutTest, DrawsTheBuildLineAndVersionTheSameOnEveryOpening) {
    const AboutCase c = GetParam();
    Screen(c.cols, 30);
    MakeSettings(MakeUsernet(1));
    std::vector<std::string> seen;
    for (int opening = 0; opening < 2; ++opening) {
        Step([](win::HeadlessDisplay& d) { d.TypeChar('a', true); });
        Step([&](win::HeadlessDisplay& d) {
            int titleRow = 0, titleCol = 0, row = 0, col = 0;
            ASSERT_TRUE(d.Find("Product Information", &titleRow, &titleCol)) << d.Text();
            ASSERT_TRUE(d.Find(BuildLine(), &row, &col)) << d.Text();
            // The dialog's left edge is its top-left border cell.
            int borderRow = 0, borderCol = 0;
            ASSERT_TRUE(d.Find("╔", &borderRow, &borderCol));
            EXPECT_EQ(col - borderCol, c.buildColumn);
            EXPECT_TRUE(d.Shows("v1.12"));
            EXPECT_TRUE(d.Shows("Current Revision:"));
            EXPECT_TRUE(d.Shows("Korvane/2 for v15.x"));
            seen.push_back(d.Line(row));
            d.PressKey(Key::Enter);
        });
    }
    Key(Key::F3);
    EXPECT_EQ(Run(), 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], seen[1]);
}

INSTANTIATE_TEST_SUITE_P(Screens, AboutTest,
                         ::testing::Values(AboutCase{80, 75 / 6}, AboutCase{128, 120 / 8}));

TEST(BuildLineTest, HasTheDateAndTimeShape) {
    const std::string line = BuildLine();
    ASSERT_EQ(line.size(), std::string("Compiled Dec 06 1994, at 17:09:13").size()) << line;
    EXPECT_EQ(line.rfind("Compiled ", 0), 0u);
    EXPECT_NE(line[13], ' ');  // the day always has two digits
    EXPECT_EQ(line.substr(20, 5), ", at ");
}

}  // namespace
