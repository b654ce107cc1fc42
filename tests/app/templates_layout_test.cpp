// Every dialog template of the program lands on the terminal's cells without
// overlaps, inside its dialog, labels beside their fields.
#include <gtest/gtest.h>

#include "resources/resources.h"
#include "support/layout_check.h"

namespace {

TEST(LayoutTest, TheProgramsTemplatesAreSound) {
    ASSERT_FALSE(AllDialogTemplates().empty());
    for (const DLGTEMPLATE* dialog : AllDialogTemplates()) {
        EXPECT_EQ(CheckDialogLayout(*dialog), std::vector<std::string>{}) << dialog->id;
    }
}

}  // namespace
