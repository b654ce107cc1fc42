// Looks that differ on every terminal: each class apart from every other in
// what a stock xterm shows, a selected line keeping the sign of its class,
// and entry fields that show where they are without colour.
#include <array>
#include <set>
#include <string>

#include "class_style.h"
#include "platform/win/terminal/item_look.h"
#include "program_fixture.h"
#include "support/usernet_file.h"

using win::ItemStyle;
using win::Key;
using win::terminal::CellLook;
using win::terminal::Look;

namespace {

constexpr std::array<DisplayClass, 9> kClasses = {
    DisplayClass::NeedsSysop,   DisplayClass::ActionPending, DisplayClass::SysopBusy,
    DisplayClass::CallerOnLine, DisplayClass::Free,          DisplayClass::Down,
    DisplayClass::Unknown,      DisplayClass::NotCurrent,    DisplayClass::ProbablyHung,
};

// What a stock xterm shows of a look: it draws dim text as plain.
Look AsXtermShowsIt(Look look) {
    look.attr &= static_cast<std::uint8_t>(~win::kAttrDim);
    return look;
}

struct Depth {
    const char* name;
    int colors;
};

class LooksTest : public ::testing::TestWithParam<Depth> {};

TEST_P(LooksTest, EveryClassDiffersFromEveryOtherSelectedOrNot) {
    const int colors = GetParam().colors;
    for (bool selected : {false, true}) {
        for (std::size_t i = 0; i < kClasses.size(); ++i) {
            for (std::size_t j = 0; j < i; ++j) {
                EXPECT_NE(AsXtermShowsIt(ClassLook(kClasses[i], selected, colors)),
                          AsXtermShowsIt(ClassLook(kClasses[j], selected, colors)))
                    << int(kClasses[i]) << " and " << int(kClasses[j])
                    << (selected ? " selected" : "");
            }
        }
    }
}

TEST_P(LooksTest, ASelectedLineKeepsTheSignOfItsClass) {
    const int colors = GetParam().colors;
    for (DisplayClass style : kClasses) {
        const Look look = ClassLook(style, false, colors);
        const Look lit = ClassLook(style, true, colors);
        EXPECT_NE(AsXtermShowsIt(look), AsXtermShowsIt(lit)) << int(style);
        if (colors == 0) {
            // Every attribute of the class stays, reverse video added.
            EXPECT_EQ(lit.attr & look.attr, look.attr) << int(style);
            EXPECT_TRUE(lit.attr & win::kAttrReverse) << int(style);
        }
    }
    if (colors > 0) {
        // Paging stays red and a pending drop yellow: the same two colours.
        for (DisplayClass style : {DisplayClass::NeedsSysop, DisplayClass::ActionPending}) {
            const Look look = ClassLook(style, false, colors);
            const Look lit = ClassLook(style, true, colors);
            EXPECT_EQ((std::set<int>{lit.fg, lit.bg}), (std::set<int>{look.fg, look.bg}))
                << int(style);
        }
        EXPECT_TRUE(ClassLook(DisplayClass::NeedsSysop, true, colors).attr & win::kAttrBold);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, LooksTest,
                         ::testing::Values(Depth{"Colours256", 256}, Depth{"Colours16", 16},
                                           Depth{"Colours8", 8}, Depth{"MonochromeOrNoColor", 0}),
                         [](const auto& test) { return std::string(test.param.name); });

// Node Edit's four fields, empty and filled, against the dialog around them.
TEST_F(ProgramTest, EntryFieldsShowWhereTheyAreWithoutColour) {
    Screen(80, 25);
    MakeSettings(MakeUsernet(2, {MakeRecord('D', "JOHN SMITH", "", "", "")}));
    Key(Key::Down);
    Key(Key::Enter);
    Step([](win::HeadlessDisplay& d) {
        int row = 0, col = 0;
        ASSERT_TRUE(d.Find("JOHN SMITH", &row, &col)) << d.Text();
        int labelRow = 0, labelCol = 0;
        ASSERT_TRUE(d.Find("City:", &labelRow, &labelCol));
        const win::Cell& dialog = d.CellAt(labelRow, labelCol);
        const Look around = CellLook(dialog, 0);
        // A filled field (under its text) and an empty one (the city's, a row
        // or so below its label: the first field cell under "City:").
        const win::Cell& filled = d.CellAt(row, col);
        int emptyRow = labelRow + 1;
        while (emptyRow < d.Rows() && !(d.CellAt(emptyRow, col).attr & win::kAttrField)) {
            ++emptyRow;
        }
        ASSERT_LT(emptyRow, d.Rows()) << "no field below City:\n" << d.Text();
        for (const win::Cell* cell : {&filled, &d.CellAt(emptyRow, col)}) {
            const Look field = CellLook(*cell, 0);
            EXPECT_TRUE(field.attr & (win::kAttrUnderline | win::kAttrReverse));
            EXPECT_NE(field.attr, around.attr);
        }
        d.PressKey(Key::Escape);
    });
    Key(Key::F3);
    EXPECT_EQ(Run(), 0);
}

}  // namespace
