// Everything the program knows about a status code, in one table: the text the
// list shows, the Node Edit radio button that sets it and its label, and how a
// node in that state is shown at a glance. NodeStatus, the status texts, the
// Node Edit dialog and its template all read from here.
#pragma once

#include <array>
#include <cstddef>

#include "platform/basetypes.h"
#include "resources/ids.h"
#include "usernet/display_class.h"

struct StatusEntry {
    unsigned char code;
    const char* text;         // at most 16 characters
    ULONG buttonId;           // the Node Edit radio button
    const char* buttonLabel;  // that button's text in the template
    DisplayClass displayClass;
};

// In the order the Node Edit dialog tests its buttons when it collects the edits.
inline constexpr StatusEntry kStatusTable[] = {
    {'A', "Available (Chat)", IDC_NE_AVAILABLE, "Avail (Cht)", DisplayClass::Free},
    {'B', "RemoteDropTo DOS", IDC_NE_OUTTODOS, "Out To Dos", DisplayClass::ActionPending},
    {'C', "SysOp Chat", IDC_NE_SYSOPCHAT, "SysOp Chat", DisplayClass::SysopBusy},
    {'D', "In DOOR", IDC_NE_INDOOR, "In Door", DisplayClass::CallerOnLine},
    {'E', "Entering Message", IDC_NE_ENTERMSG, "Entr Msg", DisplayClass::CallerOnLine},
    {'F', "Viewing File", IDC_NE_FILEVIEW, "File View", DisplayClass::CallerOnLine},
    {'G', "Group Chat", IDC_NE_GROUPCHAT, "Group Chat", DisplayClass::CallerOnLine},
    {'H', "Handling Mail", IDC_NE_MAIL, "Handling Mail", DisplayClass::CallerOnLine},
    {'L', "Pending LogOff", IDC_NE_LOGOFF, "Logging Off", DisplayClass::CallerOnLine},
    {'M', "Rcvd Brdcst Msg", IDC_NE_BROADCAST, "Rcvd B Msg", DisplayClass::CallerOnLine},
    {'N', "Running Event", IDC_NE_EVENT, "Event", DisplayClass::Down},
    {'O', "User Login", IDC_NE_LOGON, "Logging On", DisplayClass::CallerOnLine},
    {'P', "Paging SysOp", IDC_NE_PAGED, "Sysop Paged", DisplayClass::NeedsSysop},
    {'R', "DOS Recycle Pend", IDC_NE_RECYCLE, "Recyl Pend", DisplayClass::Down},
    {'S', "Answering Script", IDC_NE_SCRIPT, "Answ Script", DisplayClass::CallerOnLine},
    {'T', "File Transfer", IDC_NE_FILEXFER, "File Xfer", DisplayClass::CallerOnLine},
    {'U', "No Chat", IDC_NE_NOCHAT, "UnAvail (Cht)", DisplayClass::CallerOnLine},
    {'W', "Wait/Drop to DOS", IDC_NE_DTDWAIT, "DTD / Wait", DisplayClass::ActionPending},
    {'X', "Drop to DOS NOW!", IDC_NE_DTDNOW, "DTD / NOW!", DisplayClass::ActionPending},
    {' ', "NoCaller (clear)", IDC_NE_NOCALLER, "NoCaller, Clr", DisplayClass::Free},
    {'0', "Node Offline", IDC_NE_OFFLINE, "OffLine", DisplayClass::Down},
};

inline constexpr std::size_t kNamedStatusCount = std::size(kStatusTable);

// The row of a named code; nullptr for every other code.
constexpr const StatusEntry* FindStatusEntry(unsigned char code) {
    for (const StatusEntry& entry : kStatusTable) {
        if (entry.code == code) return &entry;
    }
    return nullptr;
}

// The row of a code the table must hold, for tables built at compile time: a
// code that is not there stops the build.
consteval const StatusEntry& StatusEntryOf(unsigned char code) {
    return *FindStatusEntry(code);
}
