#include "platform/win/terminal/mouse_translator.h"

#include <curses.h>

namespace win::terminal {

bool MouseTranslator::FromReport(InputEvent& event, std::deque<InputEvent>& more) {
    MEVENT report{};
    if (getmouse(&report) != OK) return false;
    struct ButtonMasks {
        mmask_t pressed;
        mmask_t released;
        mmask_t clicked;
        mmask_t doubleClicked;
        mmask_t tripleClicked;
        int button;
    };
    static constexpr ButtonMasks kButtons[] = {
        {BUTTON1_PRESSED, BUTTON1_RELEASED, BUTTON1_CLICKED, BUTTON1_DOUBLE_CLICKED,
         BUTTON1_TRIPLE_CLICKED, 1},
        {BUTTON2_PRESSED, BUTTON2_RELEASED, BUTTON2_CLICKED, BUTTON2_DOUBLE_CLICKED,
         BUTTON2_TRIPLE_CLICKED, 2},
        {BUTTON3_PRESSED, BUTTON3_RELEASED, BUTTON3_CLICKED, BUTTON3_DOUBLE_CLICKED,
         BUTTON3_TRIPLE_CLICKED, 3},
    };
    event.kind = InputKind::Mouse;
    event.mouse.row = report.y;
    event.mouse.col = report.x;
    for (const ButtonMasks& b : kButtons) {
        // A press and its release that arrive in one read come as one click
        // from ncurses, even with click resolution off: give them back as
        // the presses and releases they were, so the window system sees them.
        int clicks = 0;
        if (report.bstate & b.clicked) clicks = 1;
        if (report.bstate & b.doubleClicked) clicks = 2;
        if (report.bstate & b.tripleClicked) clicks = 3;
        if (clicks > 0) {
            heldButton_ = 0;
            event.mouse.button = b.button;
            event.mouse.action = MouseAction::Press;
            InputEvent extra = event;
            for (int i = 0; i < clicks; ++i) {
                if (i > 0) {
                    extra.mouse.action = MouseAction::Press;
                    more.push_back(extra);
                }
                extra.mouse.action = MouseAction::Release;
                more.push_back(extra);
            }
            return true;
        }
        if (report.bstate & b.pressed) {
            heldButton_ = b.button;
            event.mouse.button = b.button;
            event.mouse.action = MouseAction::Press;
            return true;
        }
        if (report.bstate & b.released) {
            heldButton_ = 0;
            event.mouse.button = b.button;
            event.mouse.action = MouseAction::Release;
            return true;
        }
    }
    // A notch of the wheel is a press of button 4 (up) or 5 (down) alone.
    if ((report.bstate & (BUTTON4_PRESSED | BUTTON5_PRESSED)) != 0) {
        event.mouse.button = (report.bstate & BUTTON4_PRESSED) != 0 ? 4 : 5;
        event.mouse.action = MouseAction::Press;
        return true;
    }
    if ((report.bstate & REPORT_MOUSE_POSITION) && heldButton_ != 0) {
        event.mouse.button = heldButton_;
        event.mouse.action = MouseAction::Drag;
        return true;
    }
    return false;  // motion with no button held
}

}  // namespace win::terminal
