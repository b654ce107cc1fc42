// The tests' own dialog templates land on the terminal's cells without
// overlaps, inside their dialog, labels beside their fields; and the check
// finds each kind of fault. The program's templates are checked in tests/app.
#include <gtest/gtest.h>

#include "support/layout_check.h"
#include "support/test_templates.h"

namespace {

TEST(LayoutTest, TheTestTemplatesAreSound) {
    for (const DLGTEMPLATE* dialog : {&kFormDialog, &kTextDialog}) {
        EXPECT_EQ(CheckDialogLayout(*dialog), std::vector<std::string>{}) << dialog->id;
    }
}

TEST(LayoutTest, ALabelAndItsFieldOneUnitApartShareARow) {
    const DLGITEMTEMPLATE label{WC_STATIC, 1, "Interval", SS_TEXT, 6, 64, 126, 8};
    const DLGITEMTEMPLATE field{WC_ENTRYFIELD, 2, "", 0, 139, 63, 28, 8};
    EXPECT_EQ(win::DialogItemCells(label).row, win::DialogItemCells(field).row);
    EXPECT_EQ(win::DialogItemCells(label).row, 8);
    EXPECT_EQ(win::DialogItemCells(field).col, 35);
}

TEST(LayoutTest, TheCheckFindsEachKindOfFault) {
    const DLGITEMTEMPLATE items[] = {
        {WC_STATIC, 1, "Label", SS_TEXT, 6, 60, 40, 8},
        {WC_ENTRYFIELD, 2, "", 0, 50, 57, 40, 8},  // beside the label, a row lower
        {WC_BUTTON, 3, "A", 0, 6, 20, 40, 10},
        {WC_BUTTON, 4, "B", 0, 30, 22, 40, 10},  // over A
        {WC_BUTTON, 5, "C", 0, 90, 4, 40, 10},   // past the right border
    };
    const DLGTEMPLATE dialog{9, "Faults", 0, FCF_TITLEBAR, 0, 0, 120, 80, items};
    const std::vector<std::string> problems = CheckDialogLayout(dialog);
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_NE(problems[0].find("share a row"), std::string::npos) << problems[0];
    EXPECT_NE(problems[1].find("overlap"), std::string::npos) << problems[1];
    EXPECT_NE(problems[2].find("outside"), std::string::npos) << problems[2];
}

}  // namespace
