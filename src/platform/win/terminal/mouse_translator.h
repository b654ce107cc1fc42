// What ncurses' getmouse reports, as the window system's mouse events.
#pragma once

#include <deque>

#include "platform/win/display.h"

namespace win::terminal {

class MouseTranslator {
  public:
    // Reads the report waiting after get_wch gave KEY_MOUSE. A click ncurses
    // made of a press and its release comes back as the press in event, the
    // rest appended to more; false for a report that means nothing to the
    // window system (motion with no button held, a failed read).
    bool FromReport(InputEvent& event, std::deque<InputEvent>& more);
    // No button is held any more (reporting turned off).
    void Forget() { heldButton_ = 0; }

  private:
    int heldButton_ = 0;  // the button a drag moves, 0 for none
};

}  // namespace win::terminal
