// Everything the program knows about a status code, in one table keyed by the
// code: the text the list shows, the label of the Node Edit radio button that
// sets it, and how a node in that state is shown at a glance. NodeStatus, the
// status texts, the Node Edit dialog and its template all read from here; the
// buttons' ids stay with the dialog's resources (resources/status_buttons.h).
#pragma once

#include <array>
#include <cstddef>

#include "usernet/display_class.h"

struct StatusEntry {
    unsigned char code;
    const char* text;         // at most 16 characters
    const char* buttonLabel;  // that button's text in the template
    DisplayClass displayClass;
};

// In the order the Node Edit dialog tests its buttons when it collects the edits.
inline constexpr StatusEntry kStatusTable[] = {
    {'A', "Available (Chat)", "Avail (Cht)", DisplayClass::Free},
    {'B', "RemoteDropTo DOS", "Out To Dos", DisplayClass::ActionPending},
    {'C', "SysOp Chat", "SysOp Chat", DisplayClass::SysopBusy},
    {'D', "In DOOR", "In Door", DisplayClass::CallerOnLine},
    {'E', "Entering Message", "Entr Msg", DisplayClass::CallerOnLine},
    {'F', "Viewing File", "File View", DisplayClass::CallerOnLine},
    {'G', "Group Chat", "Group Chat", DisplayClass::CallerOnLine},
    {'H', "Handling Mail", "Handling Mail", DisplayClass::CallerOnLine},
    {'L', "Pending LogOff", "Logging Off", DisplayClass::CallerOnLine},
    {'M', "Rcvd Brdcst Msg", "Rcvd B Msg", DisplayClass::CallerOnLine},
    {'N', "Running Event", "Event", DisplayClass::Down},
    {'O', "User Login", "Logging On", DisplayClass::CallerOnLine},
    {'P', "Paging SysOp", "Sysop Paged", DisplayClass::NeedsSysop},
    {'R', "DOS Recycle Pend", "Recyl Pend", DisplayClass::Down},
    {'S', "Answering Script", "Answ Script", DisplayClass::CallerOnLine},
    {'T', "File Transfer", "File Xfer", DisplayClass::CallerOnLine},
    {'U', "No Chat", "UnAvail (Cht)", DisplayClass::CallerOnLine},
    {'W', "Wait/Drop to DOS", "DTD / Wait", DisplayClass::ActionPending},
    {'X', "Drop to DOS NOW!", "DTD / NOW!", DisplayClass::ActionPending},
    {' ', "NoCaller (clear)", "NoCaller, Clr", DisplayClass::Free},
    {'0', "Node Offline", "OffLine", DisplayClass::Down},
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
