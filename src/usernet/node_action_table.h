// The actions on a node that the monitor offers as one key (and a menu item)
// and korvane2-node as an option: one row each, read by both, so an action is
// added in one place. Each sets the node's status, one also its message.
#pragma once

#include <array>
#include <string_view>

struct NodeActionEntry {
    std::string_view option;       // korvane2-node's long option, without "--"
    std::string_view shortOption;  // and its short one ("-m"), or none
    std::string_view optionHelp;   // its line in korvane2-node --help
    char key;                      // the monitor's key, either case
    const char* menuText;          // the monitor's menu item, "\t" and the key; korvane2
                                   // --help names the action by the item, lower case first
    std::string_view keysName;     // its short name in the Keys window
    unsigned char status;          // the status it sets
    bool withMessage;              // it also sets the message (a broadcast)
    const char* question;          // the monitor's question, before " node K (CALLER)"
    const char* questionEnd;       // and after it
};

// Keys the main window gives no other meaning: the Alt+letter accelerators,
// F3, F10 and the list's own keys are all left as they are. The monitor's
// menu, its Keys window, korvane2 --help and korvane2-node's --help list them
// in this order.
inline constexpr std::array<NodeActionEntry, 5> kNodeActions = {{
    {"drop-now", "", "Drop to DOS now (status X)", 'X', "Drop to DOS now\tX", "drop now", 'X',
     false, "Drop", " to DOS now?"},
    {"drop-after", "", "Drop to DOS after the call (status W)", 'W', "Drop after the call\tW",
     "drop after the call", 'W', false, "Drop", " to DOS after the call?"},
    {"offline", "", "Take the node offline (status 0)", 'O', "Take offline\tO", "offline", '0',
     false, "Take", " offline?"},
    {"recycle", "", "Recycle the node (status R)", 'R', "Recycle\tR", "recycle", 'R', false,
     "Recycle", "?"},
    {"message", "-m", "Send a broadcast message (status M; at most 79 characters)", 'M',
     "Send a message\tM", "message", 'M', true, "Send", " this message?"},
}};
