#include "shell/page_alert.h"

#include <vector>

#include "platform/tick_path.h"

namespace {

constexpr std::uint32_t kBellSpacingMs = 1000;

struct PageAlertState {
    std::vector<bool> paging;  // by line, as last read
    bool rang = false;
    std::uint32_t lastBellMs = 0;
    bool held = false;  // a bell is owed, held back by the spacing
};

PageAlertState& State() {
    static PageAlertState state;
    return state;
}

}  // namespace

bool PageAlertNote(int index, DisplayClass displayClass, std::uint32_t nowMs) {
    PageAlertState& s = State();
    // A record that could not be read tells nothing: the node pages, or not,
    // as at its last good read.
    if (index >= 0 && displayClass != DisplayClass::NotCurrent) {
        const auto at = static_cast<std::size_t>(index);
        if (at >= s.paging.size()) s.paging.resize(at + 1, false);
        const bool paging = displayClass == DisplayClass::NeedsSysop;
        if (paging && !s.paging[at]) s.held = true;
        s.paging[at] = paging;
    }
    // Unsigned difference: right across the clock's wrap.
    if (!s.held || (s.rang && nowMs - s.lastBellMs < kBellSpacingMs)) return false;
    s.held = false;
    s.rang = true;
    s.lastBellMs = nowMs;
    return true;
}

TICK_PATH bool PageAlertHeld() {
    return State().held;
}

void PageAlertReset() {
    State() = PageAlertState{};
}

void PageAlertForgetNodes() {
    PageAlertState& s = State();
    s.paging.clear();
    s.held = false;  // a node still paging owes its bell again on the new list
}
