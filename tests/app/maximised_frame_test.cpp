// A main window saved maximised comes back maximised and keeps filling the
// terminal as it is resized; one saved in its normal shape keeps its place.
#include "platform/win/win.h"
#include "program_fixture.h"

namespace {

struct PlacementCase {
    const char* name;
    ULONG savedFlags;
    bool maximised;
};

class SavedPlacementTest : public ProgramTest,
                           public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(SavedPlacementTest, ComesBackInTheShapeItWasSavedIn) {
    const PlacementCase c = GetParam();
    // Saved on an 80x25 terminal: the whole of it, 6 x 16 pixels a cell.
    const SWP saved{c.savedFlags, 400, 480, 0, 0, 0, 0, 0, 0};
    Screen(132, 40);
    MakeSettings(MakeUsernet(8), 250, 0, saved);
    Step([&](win::HeadlessDisplay& d) {
        const SWP pos = FramePosition();
        EXPECT_EQ((pos.fl & SWP_MAXIMIZE) != 0, c.maximised);
        if (c.maximised) {
            EXPECT_EQ(pos.cx, 132 * 8);
            EXPECT_EQ(pos.cy, 40 * 16);
            EXPECT_TRUE(d.Shows("Node 8:"));
        } else {
            EXPECT_EQ(pos.cx, 480);
            EXPECT_EQ(pos.cy, 400);
        }
        d.ResizeTo(100, 30);
    });
    Step([&](win::HeadlessDisplay&) {
        const SWP pos = FramePosition();
        EXPECT_EQ(pos.cx, c.maximised ? 100 * 6 : 480);
        EXPECT_EQ(pos.cy, c.maximised ? 30 * 16 : 400);
    });
    Key(win::Key::F3);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ((StoredSettings().placement.fl & SWP_MAXIMIZE) != 0, c.maximised);
}

INSTANTIATE_TEST_SUITE_P(Shapes, SavedPlacementTest,
                         ::testing::Values(PlacementCase{"Maximised", SWP_SHOW | SWP_MAXIMIZE,
                                                         true},
                                           PlacementCase{"Normal", SWP_SHOW, false}),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
