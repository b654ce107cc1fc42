#include "platform/win/terminal/bracketed_paste.h"

namespace win::terminal {
namespace {

constexpr const char* kStart = "\033[200~";
constexpr const char* kEnd = "\033[201~";
// Codes of our own past every key ncurses names, for a terminfo that has none.
constexpr int kOwnStartCode = KEY_MAX + 1;
constexpr int kOwnEndCode = KEY_MAX + 2;
// More than any field takes; the rest of a longer paste is dropped.
constexpr std::size_t kMaxPaste = 64 * 1024;

int KeyCodeFor(const char* sequence, int own) {
    const int code = key_defined(sequence);
    if (code > 0) return code;  // terminfo names it already (kpaste-like entries)
    define_key(sequence, own);
    return own;
}

}  // namespace

BracketedPaste::BracketedPaste()
    : startCode_(KeyCodeFor(kStart, kOwnStartCode)), endCode_(KeyCodeFor(kEnd, kOwnEndCode)) {}

bool BracketedPaste::Takes(int kind, wint_t value) const {
    return inPaste_ || (kind == KEY_CODE_YES && static_cast<int>(value) == startCode_);
}

bool BracketedPaste::Feed(int kind, wint_t value, InputEvent& event) {
    if (kind == KEY_CODE_YES) {
        const int code = static_cast<int>(value);
        if (code == startCode_) {
            inPaste_ = true;
            text_.clear();
            return false;
        }
        if (code == endCode_ && inPaste_) {
            inPaste_ = false;
            event = InputEvent{};
            event.kind = InputKind::Paste;
            event.paste = std::move(text_);
            text_.clear();
            return true;
        }
        return false;  // a key's sequence inside the text: not text
    }
    if (text_.size() < kMaxPaste) text_.push_back(static_cast<char32_t>(value));
    return false;
}

}  // namespace win::terminal
