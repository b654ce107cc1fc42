#include "shell/node_action_texts.h"

#include <cstddef>
#include <string_view>

#include "usernet/node_action_table.h"

namespace {

// The paragraph's first line ends at 73 columns; the rest were wrapped at 72.
constexpr std::size_t kHelpColumns = 72;

// The menu item without its tab and key, lower case first: "drop to DOS now".
std::string MenuName(const NodeActionEntry& action) {
    const std::string_view item = action.menuText;
    std::string name(item.substr(0, item.find('\t')));
    if (!name.empty() && name[0] >= 'A' && name[0] <= 'Z')
        name[0] = static_cast<char>(name[0] - 'A' + 'a');
    return name;
}

// Each space past `columns` on a line becomes a line end, the last one that
// keeps the line within them.
std::string Wrapped(std::string text, std::size_t columns) {
    std::size_t lineStart = 0;
    std::size_t lastSpace = std::string::npos;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == ' ') lastSpace = at;
        if (at - lineStart >= columns && lastSpace != std::string::npos) {
            text[lastSpace] = '\n';
            lineStart = lastSpace + 1;
            lastSpace = std::string::npos;
        }
    }
    return text;
}

}  // namespace

std::string KeysWindowActionLine() {
    std::string keys = " ";
    std::string names;
    for (const NodeActionEntry& action : kNodeActions) {
        keys += ' ';
        keys += action.key;
        if (!names.empty()) names += ", ";
        names += action.keysName;
    }
    return keys + "  " + names + ":";
}

std::string HelpActionLines() {
    std::string text = "the default):";
    for (std::size_t i = 0; i < kNodeActions.size(); ++i) {
        text += i == 0 ? " " : ", ";
        text += kNodeActions[i].key;
        text += ' ';
        text += MenuName(kNodeActions[i]);
    }
    return Wrapped(text + "; U undoes the last write.", kHelpColumns) + "\n";
}
