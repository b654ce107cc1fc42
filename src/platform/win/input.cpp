// Input from the display, turned into messages: keys go to the focus window
// after the accelerator table and the menu bar have had their look, mouse
// presses go to the window under the pointer, the modal window permitting.
#include "platform/tick_path.h"
#include "platform/win/frame.h"
#include "platform/win/geometry.h"
#include "platform/win/keys.h"
#include "platform/win/loop.h"
#include "platform/win/menu.h"
#include "platform/win/window_ops.h"

namespace win {

namespace {

// The longest gap between two presses that still counts as a double click; exactly 400 ms is
// included.
constexpr std::int64_t kDoubleClickMicros = 400'000;

USHORT VirtualKeyOf(Key key) {
    switch (key) {
        case Key::Enter:
            return VK_NEWLINE;
        case Key::Escape:
            return VK_ESC;
        case Key::Tab:
            return VK_TAB;
        case Key::BackTab:
            return VK_BACKTAB;
        case Key::Backspace:
            return VK_BACKSPACE;
        case Key::Delete:
            return VK_DELETE;
        case Key::Insert:
            return VK_INSERT;
        case Key::Home:
            return VK_HOME;
        case Key::End:
            return VK_END;
        case Key::PageUp:
            return VK_PAGEUP;
        case Key::PageDown:
            return VK_PAGEDOWN;
        case Key::Up:
            return VK_UP;
        case Key::Down:
            return VK_DOWN;
        case Key::Left:
            return VK_LEFT;
        case Key::Right:
            return VK_RIGHT;
        case Key::None:
            return 0;
        default:
            break;
    }
    // What is left are the function keys, mapped by their distance from F1. Key's members from F1
    // on and the VK_F codes must therefore run in the same order without gaps.
    const int n = static_cast<int>(key) - static_cast<int>(Key::F1);
    return static_cast<USHORT>(VK_F1 + n);
}

// The frame whose accelerators and menu bar the keyboard reaches.
HWND KeyboardFrame() {
    WinState& s = St();
    // With no focus window, the active window decides, here as in PostKey.
    const HWND from = s.focus != NULLHANDLE ? s.focus : s.active;
    return TopLevelOf(from);
}

void PostKey(const KeyEvent& key) {
    WinState& s = St();
    const KeyChar kc = ToKeyChar(key);
    HWND target = s.focus != NULLHANDLE ? s.focus : s.active;
    // While a modal window is open, a key meant for a window outside it goes to the innermost
    // modal window instead.
    if (!s.modal.empty() && !IsAncestor(s.modal.back(), target)) target = s.modal.back();
    if (target == NULLHANDLE) return;
    WinPostMsg(target, WM_CHAR, MPFROMLONG(static_cast<LONG>(kc.flags)),
               MPFROM2SHORT(kc.ch, kc.vk));
}

// xterm's default for Alt+letter (and Alt+Space) is the eight-bit meta form:
// the character with its high bit set (U+00F3 for Alt+s). The terminal is
// asked to send Alt as Esc + key instead; where it may not have listened and
// the user's locale has no characters past ASCII (so U+00F3 cannot be typed
// as a letter), the form is still Alt+letter where no entry field takes the
// text. In an entry field it stays the character typed. In any other locale
// it is always the character: ø is a key of its own on a Danish keyboard.
KeyEvent FromEightBitMeta(const KeyEvent& key) {
    if (key.key != Key::None || key.alt || key.ctrl || key.ch < 0xA0 || key.ch > 0xFF) return key;
    if (!St().display->EightBitMetaIsAlt()) return key;
    const char32_t low = key.ch - 0x80;
    const bool letter = (low >= U'a' && low <= U'z') || (low >= U'A' && low <= U'Z');
    if (!letter && low != U' ') return key;
    const Window* focus = Find(St().focus);
    if (focus != nullptr && focus->cls == WC_ENTRYFIELD) return key;
    KeyEvent alt = key;
    alt.ch = low;
    alt.alt = true;
    return alt;
}

void HandleKey(const KeyEvent& typed) {
    const KeyEvent key = FromEightBitMeta(typed);
    // From here on, each stage that takes the key ends its journey. Tracking and an open menu come
    // first and take all keys, so no accelerator fires while either lasts.
    if (KeyboardTracking()) {
        KeyboardTrackingKey(key);
        return;
    }
    if (MenuActive()) {
        MenuKey(key);
        return;
    }
    const HWND frame = KeyboardFrame();
    // Ahead of the menu bar, so an accelerator on F10 or Alt+letter wins over the menu.
    if (TranslateAccelerator(frame, key)) return;
    FrameData* fd = FrameOf(frame);
    if (fd != nullptr && fd->menu != nullptr) {
        const bool plain = !key.alt && !key.ctrl && !key.shift;
        if (key.key == Key::F10 && plain) {
            OpenMenuBar(frame, 0, false);
            return;
        }
        // Mnemonics are compared as a single char, hence the ASCII limit. When no item matches,
        // the key goes on and can still reach the focus window.
        if (key.key == Key::None && key.alt && key.ch < 0x80) {
            const int item = MenuBarItemForMnemonic(*fd->menu, static_cast<char>(key.ch));
            if (item >= 0) {
                OpenMenuBar(frame, item, true);
                return;
            }
        }
    }
    // Outside the menu bar test, so that Alt+Space also works in a frame without a menu bar.
    if (fd != nullptr && (fd->flags & FCF_SYSMENU) != 0 && key.key == Key::None && key.alt &&
        key.ch == U' ') {
        OpenSystemMenu(frame);
        return;
    }
    PostKey(key);
}

void PostMouse(ULONG msg, HWND target, int col, int row) {
    const Window* w = Find(target);
    if (w == nullptr) return;
    const CellRect r = ScreenCells(*w);
    // From screen cell to window cell to the pixel at its centre: for a window at column 10, a
    // press at column 12 is cell 2, which at 8 pixels per column is x = 20. Under capture the
    // pointer may lie outside the window; a negative coordinate then keeps its low 16 bits, and
    // the receiver gets the sign back by reading a SHORT.
    const POINTL pt = CellToPixel(*w, col - r.col, row - r.row);
    WinPostMsg(target, msg, MPFROM2SHORT(static_cast<USHORT>(pt.x), static_cast<USHORT>(pt.y)), 0);
}

// Buttons 4 and 5 are the wheel's notches up and down.
void HandleWheel(const MouseEvent& m) {
    WinState& s = St();
    if (m.action != MouseAction::Press || MenuActive()) return;
    const HWND target = WindowAtCell(m.col, m.row);
    if (target == NULLHANDLE) return;
    // Unlike a press, a notch over a window blocked by a modal one is dropped without a bell.
    if (!s.modal.empty() && !IsAncestor(s.modal.back(), target)) return;
    WinPostMsg(target, WM_VSCROLL, 0, MPFROM2SHORT(0, m.button == 4 ? SB_LINEUP : SB_LINEDOWN));
}

void HandleMouse(const MouseEvent& m) {
    WinState& s = St();
    if (m.button == 4 || m.button == 5) {
        HandleWheel(m);
        return;
    }
    if (m.button != 1) return;
    if (s.capture != NULLHANDLE) {
        // A captured frame is driven directly with screen cells; any other captured window gets
        // messages in its own pixels.
        if (FrameOf(s.capture) != nullptr) {
            if (m.action == MouseAction::Drag) {
                FrameMouseMove(s.capture, m.col, m.row);
                return;
            }
            // Anything but a drag ends the frame's capture. A release is used up by that, while a
            // new press goes on below as an ordinary one.
            FrameMouseRelease(s.capture);
            if (m.action == MouseAction::Release) return;
        } else {
            const ULONG msg = m.action == MouseAction::Release ? WM_BUTTON1UP : WM_MOUSEMOVE;
            PostMouse(msg, s.capture, m.col, m.row);
            return;
        }
    }
    // Without capture, drags and releases have no receiver.
    if (m.action != MouseAction::Press) return;
    // A press the menu does not take falls through to the window under the pointer.
    if (MenuActive() && MenuMousePress(m.col, m.row)) return;
    const HWND target = WindowAtCell(m.col, m.row);
    if (target == NULLHANDLE) return;
    if (!s.modal.empty() && !IsAncestor(s.modal.back(), target)) {
        s.display->Bell();
        return;
    }
    const std::int64_t now = NowMicros();
    // Same window and same row within the time limit; the column is not compared, so the pointer
    // may slip sideways.
    const bool twice = target == s.lastPressWindow && m.row == s.lastPressRow &&
                       now - s.lastPressMicros <= kDoubleClickMicros;
    if (twice) {
        // Forgets the press, so a quick third one starts afresh: three presses give down, double
        // click, down.
        s.lastPressWindow = NULLHANDLE;
    } else {
        s.lastPressWindow = target;
        s.lastPressRow = m.row;
        s.lastPressMicros = now;
    }
    PostMouse(twice ? WM_BUTTON1DBLCLK : WM_BUTTON1DOWN, target, m.col, m.row);
}

// Pasted text is typed into an entry field that has the focus, a character
// at a time as keys would be, but without its line breaks and controls, so
// that a paste never presses a button; anywhere else it is dropped whole: it
// is never taken as the window's keys.
void HandlePaste(const std::u32string& text) {
    WinState& s = St();
    const Window* focus = Find(s.focus);
    if (focus == nullptr || focus->cls != WC_ENTRYFIELD) return;
    if (!s.modal.empty() && !IsAncestor(s.modal.back(), s.focus)) return;
    for (const char32_t ch : text) {
        if (ch < 0x20 || ch == 0x7F || (ch >= 0x80 && ch <= 0x9F)) continue;
        KeyEvent key;
        key.ch = ch;
        const KeyChar kc = ToKeyChar(key);
        WinPostMsg(s.focus, WM_CHAR, MPFROMLONG(static_cast<LONG>(kc.flags)),
                   MPFROM2SHORT(kc.ch, kc.vk));
    }
}

void HandleTerminate() {
    WinState& s = St();
    s.terminating = true;
    for (HWND frame : s.taskFrames) {
        const FrameData* fd = FrameOf(frame);
        if (fd == nullptr) continue;
        // Only the first task frame that still exists is asked to close, through its client if it
        // has one. WM_QUIT is posted directly when there is no such frame.
        WinPostMsg(fd->client != NULLHANDLE ? fd->client : frame, WM_CLOSE, 0, 0);
        return;
    }
    WinPostMsg(NULLHANDLE, WM_QUIT, 0, 0);
}

}  // namespace

KeyChar ToKeyChar(const KeyEvent& key) {
    KeyChar kc;
    if (key.key == Key::None) {
        kc.flags = KC_CHAR;
        // The message has 16 bits for the character; anything beyond them becomes U+FFFD.
        kc.ch = key.ch <= 0xFFFF ? static_cast<USHORT>(key.ch) : USHORT{0xFFFD};
        // Space goes out as character and virtual key at once, so a receiver can look for either.
        if (key.ch == U' ') {
            kc.flags |= KC_VIRTUALKEY;
            kc.vk = VK_SPACE;
        }
    } else {
        kc.flags = KC_VIRTUALKEY;
        kc.vk = VirtualKeyOf(key.key);
    }
    if (key.alt) kc.flags |= KC_ALT;
    if (key.ctrl) kc.flags |= KC_CTRL;
    // BackTab stands for Shift+Tab, so it carries the shift flag even if the display reported
    // none.
    if (key.shift || key.key == Key::BackTab) kc.flags |= KC_SHIFT;
    return kc;
}

namespace {

// What an input does, apart from the tick's pages of code (a tick reads none).
[[gnu::noinline]] void HandleInput(WinState& s, InputEvent& ev) {
    switch (ev.kind) {
        case InputKind::Key:
            HandleKey(ev.key);
            break;
        case InputKind::Mouse:
            HandleMouse(ev.mouse);
            break;
        case InputKind::Resize:
            CloseMenus();
            ScreenResized(s.display->Columns(), s.display->Rows());
            break;
        case InputKind::Terminate:
            HandleTerminate();
            break;
        case InputKind::Paste:
            HandlePaste(ev.paste);
            break;
    }
}

}  // namespace

TICK_PATH bool ProcessOneInput() {
    WinState& s = St();
    InputEvent ev;
    if (!s.display->ReadInput(ev)) return false;
    s.inputSinceDraw = true;
    HandleInput(s, ev);
    return true;
}

void DiscardTypeAhead() {
    WinState& s = St();
    std::erase_if(s.posted, [](const QMSG& m) {
        return m.msg == WM_CHAR || m.msg == WM_BUTTON1DOWN || m.msg == WM_BUTTON1DBLCLK;
    });
    s.display->PollInputNow();
    InputEvent ev;
    while (s.display->ReadInput(ev)) {
        if (ev.kind == InputKind::Resize) {
            CloseMenus();
            ScreenResized(s.display->Columns(), s.display->Rows());
        } else if (ev.kind == InputKind::Terminate) {
            HandleTerminate();
        }
    }
}

}  // namespace win
