/*
 * Keeps one text per note item and sends the joined line to the frame's menu bar when one of them
 * changes.
 */
#include "shell/status_note.h"

#include <array>
#include <cstddef>

#include "app/app_state.h"
#include "platform/win/win.h"

namespace {

// Indexed by NoteItem's value, so the enum's order is the order on screen.
std::array<std::string, static_cast<std::size_t>(NoteItem::Count)> g_items;

void Show() {
    if (g_app.hwndFrame != NULLHANDLE) WinSetMenuBarNote(g_app.hwndFrame, NoteText().c_str());
}

}  // namespace

void SetNoteItem(NoteItem item, std::string text) {
    std::string& now = g_items[static_cast<std::size_t>(item)];
    // The same text set again returns here, before the window is touched.
    if (now == text) return;
    now = std::move(text);
    Show();
}

std::string NoteText() {
    std::string note;
    for (const std::string& item : g_items) {
        if (item.empty()) continue;
        if (!note.empty()) note += "  ";
        note += item;
    }
    return note;
}

void ClearNoteItems() {
    for (std::string& item : g_items) item.clear();
    Show();
}
