#include "shell/status_note.h"

#include <array>
#include <cstddef>

#include "app/app_state.h"
#include "platform/win/win.h"

namespace {

std::array<std::string, static_cast<std::size_t>(NotePart::Count)> g_parts;

void Show() {
    if (g_app.hwndFrame != NULLHANDLE) WinSetMenuBarNote(g_app.hwndFrame, NoteText().c_str());
}

}  // namespace

void SetNotePart(NotePart part, std::string text) {
    std::string& now = g_parts[static_cast<std::size_t>(part)];
    if (now == text) return;
    now = std::move(text);
    Show();
}

std::string NoteText() {
    std::string note;
    for (const std::string& part : g_parts) {
        if (part.empty()) continue;
        if (!note.empty()) note += "  ";
        note += part;
    }
    return note;
}

void ClearNoteParts() {
    for (std::string& part : g_parts) part.clear();
    Show();
}
