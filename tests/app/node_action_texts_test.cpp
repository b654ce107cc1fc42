// The Keys window's line and korvane2 --help's lines on the node actions are
// made from their table: every row shows in both, in the words they had when
// they were written by hand.
#include "shell/node_action_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "shell/keys_window.h"
#include "usernet/node_action_table.h"

namespace {

TEST(NodeActionTextsTest, AreTheWordsTheyHadByHand) {
    EXPECT_EQ(KeysWindowActionLine(),
              "  X W O R M  drop now, drop after the call, offline, recycle, message:");
    EXPECT_EQ(HelpActionLines(),
              "the default): X drop to DOS now, W drop after the call, O take offline,\n"
              "R recycle, M send a message; U undoes the last write.\n");
    const auto lines = KeysWindowLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), KeysWindowActionLine()), 1);
}

TEST(NodeActionTextsTest, NameEveryRowOfTheTable) {
    std::string help = HelpActionLines();
    std::replace(help.begin(), help.end(), '\n', ' ');
    const std::string keys = KeysWindowActionLine();
    for (const NodeActionEntry& action : kNodeActions) {
        SCOPED_TRACE(action.key);
        EXPECT_NE(keys.find(std::string(" ") + action.key + " "), std::string::npos) << keys;
        EXPECT_NE(keys.find(action.keysName), std::string::npos) << keys;
        const std::string item = action.menuText;
        std::string named = std::string(1, action.key) + " " + item.substr(0, item.find('\t'));
        named[2] = static_cast<char>(std::tolower(static_cast<unsigned char>(named[2])));
        EXPECT_NE(help.find(named), std::string::npos) << help;
    }
}

}  // namespace
