// Which Node Edit radio button sets which status code. The status table keys
// its rows by the code; the buttons' ids are the dialog's, so the pairing lives
// here, beside the ids, and the compiler checks that the two agree.
#pragma once

#include <cstddef>

#include "platform/basetypes.h"
#include "resources/ids.h"
#include "usernet/status_table.h"

struct StatusButton {
    unsigned char code;
    ULONG id;
};

inline constexpr StatusButton kStatusButtons[] = {
    {'A', IDC_NE_AVAILABLE}, {'B', IDC_NE_OUTTODOS}, {'C', IDC_NE_SYSOPCHAT},
    {'D', IDC_NE_INDOOR},    {'E', IDC_NE_ENTERMSG}, {'F', IDC_NE_FILEVIEW},
    {'G', IDC_NE_GROUPCHAT}, {'H', IDC_NE_MAIL},     {'L', IDC_NE_LOGOFF},
    {'M', IDC_NE_BROADCAST}, {'N', IDC_NE_EVENT},    {'O', IDC_NE_LOGON},
    {'P', IDC_NE_PAGED},     {'R', IDC_NE_RECYCLE},  {'S', IDC_NE_SCRIPT},
    {'T', IDC_NE_FILEXFER},  {'U', IDC_NE_NOCHAT},   {'W', IDC_NE_DTDWAIT},
    {'X', IDC_NE_DTDNOW},    {' ', IDC_NE_NOCALLER}, {'0', IDC_NE_OFFLINE},
};

// The button of a named code; 0 (no control) for any other code.
constexpr ULONG StatusButtonId(unsigned char code) {
    for (const StatusButton& button : kStatusButtons) {
        if (button.code == code) return button.id;
    }
    return 0;
}

// Every named code has its own button, and every button a named code.
consteval bool StatusButtonsMatchTable() {
    if (std::size(kStatusButtons) != kNamedStatusCount) return false;
    for (const StatusEntry& entry : kStatusTable) {
        if (StatusButtonId(entry.code) == 0) return false;
        for (const StatusEntry& other : kStatusTable) {
            if (&other != &entry && StatusButtonId(other.code) == StatusButtonId(entry.code)) {
                return false;
            }
        }
    }
    return true;
}
static_assert(StatusButtonsMatchTable(), "each named status needs one Node Edit button of its own");
