// What makes a node line stand out: the look of its status's class on every
// kind of terminal, lines that are not current shown dim, and the page alert.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "class_style.h"
#include "platform/win/terminal/item_look.h"
#include "platform/win/terminal/palette.h"
#include "program_fixture.h"
#include "support/file_bytes.h"
#include "support/usernet_file.h"

using win::ItemStyle;
using win::Key;

namespace {

struct ClassCase {
    unsigned char code;
    ItemStyle style;
};

// One node per class, in node order.
const std::vector<ClassCase> kClassCases = {
    {'P', ClassStyle(DisplayClass::NeedsSysop)},    {'W', ClassStyle(DisplayClass::ActionPending)},
    {'X', ClassStyle(DisplayClass::ActionPending)}, {'C', ClassStyle(DisplayClass::SysopBusy)},
    {'D', ClassStyle(DisplayClass::CallerOnLine)},  {'T', ClassStyle(DisplayClass::CallerOnLine)},
    {' ', ClassStyle(DisplayClass::Free)},          {'A', ClassStyle(DisplayClass::Free)},
    {'0', ClassStyle(DisplayClass::Down)},          {'R', ClassStyle(DisplayClass::Down)},
    {'Z', ClassStyle(DisplayClass::Unknown)},       {'q', ClassStyle(DisplayClass::Unknown)},
};

constexpr std::array<DisplayClass, 9> kClasses = {
    DisplayClass::NeedsSysop,   DisplayClass::ActionPending, DisplayClass::SysopBusy,
    DisplayClass::CallerOnLine, DisplayClass::Free,          DisplayClass::Down,
    DisplayClass::Unknown,      DisplayClass::NotCurrent,    DisplayClass::ProbablyHung,
};

// The cell under the first character of node k's line.
const win::Cell* NodeCell(const win::HeadlessDisplay& d, unsigned k) {
    int row = 0;
    int col = 0;
    if (!d.Find("Node " + std::to_string(k) + ":", &row, &col)) return nullptr;
    return &d.CellAt(row, col);
}

ItemStyle StyleOf(const win::HeadlessDisplay& d, unsigned k) {
    const win::Cell* cell = NodeCell(d, k);
    return cell == nullptr ? win::kPlainItemStyle : cell->style;
}

bool Selected(const win::HeadlessDisplay& d, unsigned k) {
    const win::Cell* cell = NodeCell(d, k);
    return cell != nullptr && (cell->attr & win::kAttrSelected) != 0;
}

// WCAG contrast ratio of two palette entries.
double Contrast(int a, int b) {
    auto luminance = [](int index) {
        const win::Rgb rgb = win::terminal::PaletteRgb(index);
        double sum = 0;
        const double weights[3] = {0.2126, 0.7152, 0.0722};
        for (int i = 0; i < 3; ++i) {
            const double c = ((rgb >> (16 - 8 * i)) & 0xFF) / 255.0;
            sum += weights[i] * (c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
        return sum;
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// ---- Looks on each kind of terminal ----------------------------------------

struct ScreenCase {
    const char* name;
    int colors;  // 0: a monochrome terminal, or any under NO_COLOR
};

class ClassLookTest : public ProgramTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(ClassLookTest, EachClassHasItsOwnLookAndTheSelectionShowsOnEach) {
    const int colors = GetParam().colors;
    std::vector<NodeRecord> records;
    for (const ClassCase& c : kClassCases) records.push_back(MakeRecord(c.code, "A", "B", "", ""));
    const auto nodes = static_cast<unsigned>(records.size());
    Screen(132, 40);
    MakeSettings(MakeUsernet(nodes, records), 100, 0, SWP{0, 400, 1000, 100, 8, 0, 0, 0, 0});
    Step([&](win::HeadlessDisplay& d) {
        // Node 1 is read at once; the others are still placeholders.
        EXPECT_EQ(StyleOf(d, 1), ClassStyle(DisplayClass::NeedsSysop)) << d.Text();
        for (unsigned k = 2; k <= nodes; ++k)
            EXPECT_EQ(StyleOf(d, k), ClassStyle(DisplayClass::NotCurrent)) << k;
    });
    Wait(100 * nodes);
    for (unsigned selected = 1; selected <= nodes; ++selected) {
        Key(Key::Down);
        Step([&, selected](win::HeadlessDisplay& d) {
            for (unsigned k = 1; k <= nodes; ++k) {
                EXPECT_EQ(StyleOf(d, k), kClassCases[k - 1].style) << "node " << k;
                EXPECT_EQ(Selected(d, k), k == selected) << "node " << k;
            }
        });
    }
    Key(Key::F3);
    EXPECT_EQ(Run(), 0);

    for (std::size_t i = 0; i < kClasses.size(); ++i) {
        const DisplayClass style = kClasses[i];
        const auto look = ClassLook(style, false, colors);
        const auto lit = ClassLook(style, true, colors);
        EXPECT_NE(look, lit) << "selection of style " << int(style);
        for (std::size_t j = 0; j < i; ++j) {
            EXPECT_NE(look, ClassLook(kClasses[j], false, colors))
                << int(style) << " and " << int(kClasses[j]);
            // Without colour the attributes are all there is: a selected line
            // still tells its class. With colours it is the selection bar.
            if (colors == 0) {
                EXPECT_NE(lit, ClassLook(kClasses[j], true, colors))
                    << "selected " << int(style) << " and " << int(kClasses[j]);
            }
        }
        if (colors > 0) {
            // Both colours set, so the terminal's own background plays no part.
            ASSERT_GE(look.fg, 0);
            ASSERT_GE(look.bg, 0);
            EXPECT_LT(look.fg, colors);
            EXPECT_LT(look.bg, colors);
            // Dim text may be fainter; everything else reads well (the eight
            // colours' teal and black come just under the mark).
            const double least = style == DisplayClass::NotCurrent ? 3.0 : colors == 8 ? 4.0 : 4.5;
            EXPECT_GE(Contrast(look.fg, look.bg), least) << int(style);
            EXPECT_GE(Contrast(lit.fg, lit.bg), 4.5) << int(style);
        }
    }
    const auto alert = ClassLook(DisplayClass::NeedsSysop, false, colors);
    EXPECT_TRUE(alert.attr & win::kAttrBold);
    EXPECT_TRUE(ClassLook(DisplayClass::NotCurrent, false, colors).attr & win::kAttrDim);
    EXPECT_TRUE(ClassLook(DisplayClass::NotCurrent, true, colors).attr & win::kAttrDim);
}

INSTANTIATE_TEST_SUITE_P(Screens, ClassLookTest,
                         ::testing::Values(ScreenCase{"Colours256", 256},
                                           ScreenCase{"Colours16", 16}, ScreenCase{"Colours8", 8},
                                           ScreenCase{"MonochromeOrNoColor", 0}),
                         [](const auto& test) { return std::string(test.param.name); });

// ---- Lines that are not current ------------------------------------------------

TEST_F(ProgramTest, ARecordBeyondTheEndOfAShortenedFileTurnsDimAndBackWhenItGrows) {
    const std::vector<NodeRecord> records = {
        MakeRecord('D', "ANN", "OSLO", "", ""), MakeRecord('D', "BOB", "RIGA", "", ""),
        MakeRecord('P', "CY", "BERN", "", ""), MakeRecord('C', "DI", "ROME", "", "")};
    Screen(132, 40);
    const std::string path = MakeUsernet(4, records);
    MakeSettings(path, 100, 0, SWP{0, 400, 1000, 100, 8, 0, 0, 0, 0});
    const std::vector<unsigned char> whole = ReadBytes(path);
    Wait(400);
    Step([&](win::HeadlessDisplay& d) {
        EXPECT_EQ(StyleOf(d, 3), ClassStyle(DisplayClass::NeedsSysop));
        EXPECT_EQ(StyleOf(d, 4), ClassStyle(DisplayClass::SysopBusy));
        ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(RecordOffset(4, 3) + 100)), 0);
    });
    Wait(400);
    Step([&](win::HeadlessDisplay& d) {
        EXPECT_EQ(StyleOf(d, 1), ClassStyle(DisplayClass::CallerOnLine));
        EXPECT_EQ(StyleOf(d, 2), ClassStyle(DisplayClass::CallerOnLine));
        EXPECT_EQ(StyleOf(d, 3), ClassStyle(DisplayClass::NotCurrent));
        EXPECT_EQ(StyleOf(d, 4), ClassStyle(DisplayClass::NotCurrent));
        // The text stays as last read.
        EXPECT_TRUE(d.Shows("Node 3: Paging SysOp, CY, BERN")) << d.Text();
        WriteBytes(path, whole);
    });
    Wait(400);
    Step([&](win::HeadlessDisplay& d) {
        EXPECT_EQ(StyleOf(d, 3), ClassStyle(DisplayClass::NeedsSysop));
        EXPECT_EQ(StyleOf(d, 4), ClassStyle(DisplayClass::SysopBusy));
    });
    Key(Key::F3);
    EXPECT_EQ(Run(), 0);
}

// ---- The page alert ------------------------------------------------------------

TEST_F(ProgramTest, OneBellAsANodeStartsPagingNoneWhileItPagesOneMoreWhenItPagesAgain) {
    Screen(132, 40);
    const std::string path =
        MakeUsernet(3, {MakeRecord('P', "ANN", "OSLO", "", ""), MakeRecord('D', "BO", "", "", ""),
                        MakeRecord(' ', "", "", "", "")});
    MakeSettings(path, 100, 0, SWP{0, 400, 1000, 100, 8, 0, 0, 0, 0});
    // Already paging at the first pass: one bell.
    Step([](win::HeadlessDisplay& d) { EXPECT_EQ(d.Bells(), 1); });
    Wait(3000);  // ten passes, still paging
    Step([&](win::HeadlessDisplay& d) {
        EXPECT_EQ(d.Bells(), 1);
        SetUsernetStatus(path, 3, 1, 'D');
        SetUsernetStatus(path, 3, 2, 'P');
    });
    Wait(300);
    Step([&](win::HeadlessDisplay& d) {
        EXPECT_EQ(d.Bells(), 2);  // node 2 started paging
        SetUsernetStatus(path, 3, 1, 'P');
    });
    Wait(1500);
    Step([&](win::HeadlessDisplay& d) {
        EXPECT_EQ(d.Bells(), 3);  // node 1 again
        EXPECT_EQ(StyleOf(d, 1), ClassStyle(DisplayClass::NeedsSysop));
        EXPECT_EQ(StyleOf(d, 2), ClassStyle(DisplayClass::NeedsSysop));
    });
    Wait(3000);
    Step([](win::HeadlessDisplay& d) { EXPECT_EQ(d.Bells(), 3); });
    Key(Key::F3);
    EXPECT_EQ(Run(), 0);
}

TEST_F(ProgramTest, ManyNodesPagingAtOnceRingAtMostOnceASecond) {
    constexpr unsigned kNodes = 30;
    Screen(132, 40);
    const std::string path = MakeUsernet(kNodes);
    MakeSettings(path, 100, 0, SWP{0, 400, 1000, 100, 8, 0, 0, 0, 0});
    Wait(100 * kNodes);
    Step([&](win::HeadlessDisplay& d) {
        EXPECT_EQ(d.Bells(), 0);
        for (unsigned k = 1; k <= kNodes; ++k) SetUsernetStatus(path, kNodes, k, 'P');
    });
    // One pass of 3 s finds them all: a bell at once and one a second after.
    std::vector<int> bells;
    for (int s = 0; s < 5; ++s) {
        Wait(1000);
        Step([&](win::HeadlessDisplay& d) { bells.push_back(d.Bells()); });
    }
    Key(Key::F3);
    EXPECT_EQ(Run(), 0);
    ASSERT_EQ(bells.size(), 5u);
    int before = 0;
    for (int b : bells) {
        EXPECT_LE(b - before, 1) << "more than one bell in a second";
        before = b;
    }
    // Every node pages on: the bells owed were rung and nothing more.
    EXPECT_GE(bells[2], 2);
    EXPECT_EQ(bells[4], bells[3]);
}

// Two nodes that start paging a tick apart, then nothing changes: the second
// bell, held back by the spacing, rings on a later tick that changes no line.
TEST_F(ProgramTest, BellHeldBackRingsOnATickThatChangesNothing) {
    Screen(132, 40);
    const std::string path = MakeUsernet(3);
    MakeSettings(path, 100, 0, SWP{0, 400, 1000, 100, 8, 0, 0, 0, 0});
    Wait(300);
    Step([&](win::HeadlessDisplay& d) {
        EXPECT_EQ(d.Bells(), 0);
        SetUsernetStatus(path, 3, 1, 'P');
        SetUsernetStatus(path, 3, 2, 'P');
    });
    Wait(300);  // nodes 1 and 2 polled: one bell now, one owed
    Step([](win::HeadlessDisplay& d) { EXPECT_EQ(d.Bells(), 1); });
    Wait(1500);
    Step([](win::HeadlessDisplay& d) { EXPECT_EQ(d.Bells(), 2); });
    Wait(3000);
    Step([](win::HeadlessDisplay& d) { EXPECT_EQ(d.Bells(), 2); });
    Key(Key::F3);
    EXPECT_EQ(Run(), 0);
}

// The list built anew for a file renamed over ours with another node count:
// a node paging there rings as on a first pass, but still not within a second
// of the bell before.
TEST_F(ProgramTest, ListBuiltForAReplacingFileKeepsTheBellsASecondApart) {
    Screen(132, 40);
    const std::string path = MakeUsernet(3, {MakeRecord('P', "ANN", "OSLO", "", "")});
    MakeSettings(path, 100, 0, SWP{0, 400, 1000, 100, 8, 0, 0, 0, 0});
    Step([&](win::HeadlessDisplay& d) {
        EXPECT_EQ(d.Bells(), 1);  // node 1, at the first poll
        const std::vector<unsigned char> image =
            UsernetImage(152, 4,
                         {MakeRecord('P', "ANN", "OSLO", "", ""), MakeRecord(' ', "", "", "", ""),
                          MakeRecord(' ', "", "", "", ""), MakeRecord(' ', "", "", "", "")});
        WriteBytes(File("new.dat"), image);
        ASSERT_EQ(std::rename(File("new.dat").c_str(), path.c_str()), 0);
    });
    Wait(500);  // the pass's end has found the new file, and node 1 paging in it
    Step([](win::HeadlessDisplay& d) {
        EXPECT_EQ(g_app.nodeCount, 4u);
        EXPECT_EQ(d.Bells(), 1);
    });
    Wait(1000);
    Step([](win::HeadlessDisplay& d) { EXPECT_EQ(d.Bells(), 2); });
    Wait(2000);
    Step([](win::HeadlessDisplay& d) { EXPECT_EQ(d.Bells(), 2); });
    Key(Key::F3);
    EXPECT_EQ(Run(), 0);
}

}  // namespace
