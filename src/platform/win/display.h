// What a back end must do for the window system: a grid of cells it can show,
// the input it reads, and the one clock the message loop runs on.
//
// Rows are counted from the top here (row 0 is the top line of the terminal);
// the window system converts from its own bottom-up coordinates before it
// calls Put.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace win {

// 24-bit colour, 0xRRGGBB. The back end maps it to what the terminal can show.
using Rgb = std::uint32_t;

enum CellAttr : std::uint8_t {
    kAttrNone = 0,
    kAttrBold = 1,
    kAttrReverse = 2,
    kAttrUnderline = 4,
    kAttrDim = 8,
    // Part of the selected item of a list: the back end keeps it visible
    // whatever the item's style.
    kAttrSelected = 16,
    kAttrItalic = 32,
    // Part of an entry field: a back end without colours marks it, so the
    // field shows where it is.
    kAttrField = 64,
    kAttrBlink = 128,
};

// How an item of a list stands out beside its text (LM_SETITEMSTYLE): a
// number the program gives each kind of item it shows, 0 the window's own
// look. The window system only carries it and names none of them; the looks
// are the program's (WinSetItemLooks), and each back end shows them in its
// own way.
using ItemStyle = std::uint8_t;
inline constexpr ItemStyle kPlainItemStyle = 0;

// One style's look on a terminal, as palette indexes and attributes, for 256,
// 16 and 8 colours, plain and selected, and the attributes alone for a
// terminal without colour.
struct ItemColours {
    int fg;
    int bg;
    std::uint8_t attr;
};
struct ItemColoursByDepth {
    ItemColours of256;
    ItemColours of16;
    ItemColours of8;
};
struct ItemLooks {
    ItemColoursByDepth plain;
    ItemColoursByDepth selected;
    std::uint8_t monoAttr;  // the whole look without colour
};

struct Cell {
    char32_t ch = U' ';  // a Unicode code point, never a control character
    Rgb fg = 0x000000;
    Rgb bg = 0xC0C0C0;
    std::uint8_t attr = kAttrNone;
    ItemStyle style = kPlainItemStyle;

    bool operator==(const Cell&) const = default;
};

enum class Key : std::uint8_t {
    None,  // a printable character: see KeyEvent::ch
    Enter,
    Escape,
    Tab,
    BackTab,
    Backspace,
    Delete,
    Insert,
    Home,
    End,
    PageUp,
    PageDown,
    Up,
    Down,
    Left,
    Right,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
};

struct KeyEvent {
    Key key = Key::None;
    char32_t ch = 0;  // the typed character when key == Key::None
    bool alt = false;
    bool ctrl = false;
    bool shift = false;
};

enum class MouseAction : std::uint8_t { Press, Release, Drag };

struct MouseEvent {
    int row = 0;  // from the top
    int col = 0;
    int button = 1;  // 1 left, 2 middle, 3 right; 4 and 5 the wheel up and down
    MouseAction action = MouseAction::Press;
};

enum class InputKind : std::uint8_t {
    Key,
    Mouse,
    Resize,     // the terminal changed size; Columns()/Rows() give the new size
    Terminate,  // SIGTERM or SIGHUP: the program should close as on Quit
    Paste,      // text the terminal marked as pasted: see InputEvent::paste
};

struct InputEvent {
    InputKind kind = InputKind::Key;
    KeyEvent key;
    MouseEvent mouse;
    std::u32string paste;  // InputKind::Paste: the text, never keys
};

class Display {
  public:
    virtual ~Display() = default;

    virtual int Columns() const = 0;
    virtual int Rows() const = 0;

    // Stores one cell; nothing reaches the terminal before Flush.
    virtual void Put(int row, int col, const Cell& cell) = 0;
    virtual void SetCursor(int row, int col, bool visible) = 0;
    // Sends only the cells that changed since the last flush.
    virtual void Flush() = 0;

    // Takes one pending input event without waiting; false when none is pending.
    virtual bool ReadInput(InputEvent& event) = 0;
    // Waits until input may be pending or timeoutMicros has passed
    // (-1: no time-out). The headless back end runs the test's next step here.
    virtual void WaitInput(std::int64_t timeoutMicros) = 0;
    // A descriptor whose readiness also ends WaitInput (-1: none). A back end
    // that runs a script instead of waiting need not.
    virtual void WatchDescriptor(int fd) { (void)fd; }
    // Whether the last wait saw that descriptor readable: 1 or 0, or -1 when
    // it did not look (the window system then asks the descriptor itself).
    virtual int WatchedReady() const { return -1; }
    // Looks, without waiting, for input and signals that came while the
    // program was busy, so that ReadInput finds them. A back end whose input
    // is always at hand need not.
    virtual void PollInputNow() {}

    // Microseconds on the loop's one monotonic clock.
    virtual std::int64_t NowMicros() = 0;

    virtual void SetTitle(std::string_view utf8) = 0;
    virtual void Bell() = 0;

    // Whether a character from U+00A0 to U+00FF may be Alt+letter in the
    // eight-bit meta form: only where the locale the user runs in has no
    // such characters, so none of them can be a letter typed.
    virtual bool EightBitMetaIsAlt() const { return false; }
};

// Makes a back end when WinInitialize needs one; gives nullptr and the reason
// when it cannot. The program names its back end with WinUseDisplayFactory.
using DisplayFactory = std::unique_ptr<Display> (*)(std::string& whyNot);

}  // namespace win
