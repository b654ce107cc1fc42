/*
 * Turns what ncurses reads into KeyEvents. The constructor teaches ncurses extra cursor key
 * sequences and fills modified_ with the codes of modified keys, so ncurses must already be
 * running on the terminal when it is called. After that FromKeyCode handles function key codes,
 * using fixed cases first and modified_ second, while FromCharacter handles plain characters and
 * needs no state.
 */
#include "platform/win/terminal/key_translator.h"

#include <curses.h>
#include <term.h>

#include <array>
#include <string>

namespace win::terminal {
namespace {

KeyEvent Plain(Key key) {
    KeyEvent e;
    e.key = key;
    return e;
}

KeyEvent Shifted(Key key) {
    KeyEvent e;
    e.key = key;
    e.shift = true;
    return e;
}

// xterm's modifier parameter: 1 + (shift 1 | alt 2 | ctrl 4).
KeyEvent WithModifier(Key key, int modifier) {
    KeyEvent e;
    e.key = key;
    // Taking off the 1 leaves the flags: modifier 6 gives 5, which is shift (1) and ctrl (4)
    // without alt.
    const int bits = modifier - 1;
    e.shift = (bits & 1) != 0;
    e.alt = (bits & 2) != 0;
    e.ctrl = (bits & 4) != 0;
    return e;
}

struct NamedKey {
    const char* terminfoName;  // extended capability name without the modifier digit
    Key key;
};

// The constructor appends the modifier digit to these names, so "kLFT" with 5 becomes "kLFT5",
// which is Ctrl+Left.
constexpr std::array<NamedKey, 10> kModifiable = {{
    {"kUP", Key::Up},
    {"kDN", Key::Down},
    {"kLFT", Key::Left},
    {"kRIT", Key::Right},
    {"kHOM", Key::Home},
    {"kEND", Key::End},
    {"kPRV", Key::PageUp},
    {"kNXT", Key::PageDown},
    {"kIC", Key::Insert},
    {"kDC", Key::Delete},
}};

// Cursor keys in both of xterm's forms: terminfo names the one sent in
// keypad-transmit mode, but terminals that ignore that mode, and programs
// like tmux passing keys on, send the other.
struct AlternateSequence {
    const char* sequence;
    int code;
};

constexpr std::array<AlternateSequence, 16> kAlternates = {{
    {"\033[A", KEY_UP},
    {"\033[B", KEY_DOWN},
    {"\033[C", KEY_RIGHT},
    {"\033[D", KEY_LEFT},
    {"\033[H", KEY_HOME},
    {"\033[F", KEY_END},
    {"\033OA", KEY_UP},
    {"\033OB", KEY_DOWN},
    {"\033OC", KEY_RIGHT},
    {"\033OD", KEY_LEFT},
    {"\033OH", KEY_HOME},
    {"\033OF", KEY_END},
    {"\033[1~", KEY_HOME},
    {"\033[4~", KEY_END},
    {"\033[7~", KEY_HOME},
    {"\033[8~", KEY_END},
}};

}  // namespace

KeyTranslator::KeyTranslator() {
    // key_defined answers 0 for a free sequence, a positive code for a bound one and -1 for one
    // that conflicts with a longer one. Testing for exactly 0 therefore leaves the terminal's own
    // bindings in force.
    for (const AlternateSequence& alternate : kAlternates) {
        // Only where the sequence means nothing yet, nor begins a longer one.
        if (key_defined(alternate.sequence) == 0) define_key(alternate.sequence, alternate.code);
    }
    for (const NamedKey& named : kModifiable) {
        // Modifier 1 would be the bare key; 2 to 8 cover every mix of shift, alt and ctrl.
        for (int modifier = 2; modifier <= 8; ++modifier) {
            const std::string name = named.terminfoName + std::to_string(modifier);
            const char* sequence = tigetstr(name.c_str());
            // tigetstr has two failure values: null for an absent capability and -1 for a name
            // that is not a string capability. Neither may reach key_defined as a string.
            if (sequence == nullptr || sequence == reinterpret_cast<char*>(-1)) continue;
            // ncurses hands out the codes of extended keys at run time, so they have no KEY_
            // constant and are found through their sequence.
            const int code = key_defined(sequence);
            if (code > 0) modified_.emplace(code, WithModifier(named.key, modifier));
        }
    }
}

bool KeyTranslator::FromKeyCode(int code, KeyEvent& out) const {
    // F13-F24 are Shift+F1-F12 in terminfo's convention, F25-F36 Ctrl, F37-F48
    // Ctrl+Shift, F49-F60 Alt, F61-F63 Alt+Shift.
    if (code >= KEY_F(1) && code <= KEY_F(63)) {
        // Indexed by the dozen a key falls in. F29 has n = 28: 28 % 12 = 4 picks F5, and 28 / 12 =
        // 2 picks modifier 5, so it becomes Ctrl+F5. F63 has n = 62 and dozen 5, the last entry.
        // The sum with Key::F1 needs F1 to F12 to be consecutive in Key.
        static constexpr std::array<int, 6> kModifierOfDozen = {1, 2, 5, 6, 3, 4};
        const int n = code - KEY_F(1);
        out = WithModifier(static_cast<Key>(static_cast<int>(Key::F1) + n % 12),
                           kModifierOfDozen[static_cast<std::size_t>(n / 12)]);
        return true;
    }
    switch (code) {
        case KEY_UP:
            out = Plain(Key::Up);
            return true;
        case KEY_DOWN:
            out = Plain(Key::Down);
            return true;
        case KEY_LEFT:
            out = Plain(Key::Left);
            return true;
        case KEY_RIGHT:
            out = Plain(Key::Right);
            return true;
        case KEY_HOME:
        case KEY_A1:
        // Some terminal descriptions bind ESC [ 1 ~ to Find and ESC [ 4 ~ to Select. The
        // constructor leaves such bindings alone, so both codes are taken as Home and End here.
        case KEY_FIND:
            out = Plain(Key::Home);
            return true;
        case KEY_END:
        case KEY_C1:
        case KEY_SELECT:
            out = Plain(Key::End);
            return true;
        case KEY_PPAGE:
        case KEY_A3:
            out = Plain(Key::PageUp);
            return true;
        case KEY_NPAGE:
        case KEY_C3:
            out = Plain(Key::PageDown);
            return true;
        case KEY_IC:
            out = Plain(Key::Insert);
            return true;
        case KEY_DC:
            out = Plain(Key::Delete);
            return true;
        case KEY_BACKSPACE:
            out = Plain(Key::Backspace);
            return true;
        case KEY_ENTER:
            out = Plain(Key::Enter);
            return true;
        case KEY_BTAB:
            out = Shifted(Key::BackTab);
            return true;
        // The scroll codes KEY_SR and KEY_SF are what terminfo offers for Shift+Up and Shift+Down.
        case KEY_SR:
            out = Shifted(Key::Up);
            return true;
        case KEY_SF:
            out = Shifted(Key::Down);
            return true;
        case KEY_SLEFT:
            out = Shifted(Key::Left);
            return true;
        case KEY_SRIGHT:
            out = Shifted(Key::Right);
            return true;
        case KEY_SHOME:
            out = Shifted(Key::Home);
            return true;
        case KEY_SEND:
            out = Shifted(Key::End);
            return true;
        case KEY_SPREVIOUS:
            out = Shifted(Key::PageUp);
            return true;
        case KEY_SNEXT:
            out = Shifted(Key::PageDown);
            return true;
        case KEY_SIC:
            out = Shifted(Key::Insert);
            return true;
        case KEY_SDC:
            out = Shifted(Key::Delete);
            return true;
        default:
            break;
    }
    // Run-time codes cannot be case labels, so they are looked up once no fixed code has matched.
    // If this fails too, out is left as the caller passed it.
    if (auto it = modified_.find(code); it != modified_.end()) {
        out = it->second;
        return true;
    }
    return false;
}

bool KeyTranslator::FromCharacter(char32_t ch, KeyEvent& out) {
    // Cleared before anything is decided, so unlike in FromKeyCode the old event is lost even when
    // the result is false.
    out = KeyEvent{};
    switch (ch) {
        case U'\r':
        case U'\n':
            out.key = Key::Enter;
            return true;
        case U'\t':
            out.key = Key::Tab;
            return true;
        case 0x1B:
            out.key = Key::Escape;
            return true;
        case 0x7F:
        case 0x08:
            out.key = Key::Backspace;
            return true;
        case 0x00:  // Ctrl+Space
            out.ch = U' ';
            out.ctrl = true;
            return true;
        default:
            break;
    }
    // The named keys have returned by now. 0x03 becomes 'a' + 3 - 1 = 'c' with ctrl set, and 0x1C
    // becomes 0x5C, the backslash.
    if (ch < 0x20) {
        // Ctrl+A..Ctrl+Z as letters, then Ctrl+\ ] ^ _.
        out.ch = ch <= 26 ? U'a' + ch - 1 : ch + 0x40;
        out.ctrl = true;
        return true;
    }
    // These are the C1 control codes, which have no glyph to type.
    if (ch >= 0x80 && ch <= 0x9F) return false;
    out.ch = ch;
    return true;
}

}  // namespace win::terminal
