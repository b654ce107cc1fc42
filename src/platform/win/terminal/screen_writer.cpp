/*
 * Turns a grid of wanted cells into the terminal bytes that bring the screen up to date. Cells are
 * stored first and compared with the grid believed to be on screen when an update is built; each
 * difference then passes through cursor motion, pen change and character output. The update
 * records its result as shown while it builds the string, so the caller must write all of the
 * bytes, in order. Anything else that moves the cursor, changes the pen or clears the screen has
 * to be reported, or later updates start from a wrong state.
 */
#include "platform/win/terminal/screen_writer.h"

#include <curses.h>

#include <algorithm>

#include "platform/text/cp437.h"
#include "platform/win/display.h"
#include "platform/win/terminal/terminfo.h"

namespace win::terminal {
namespace {

// Unchanged cells rewritten rather than stepped over, when that is no longer
// than a cursor motion would be.
constexpr int kMaxGapRewrite = 3;
// A run of blanks at least this long goes out as one erase (ech), where the
// erase takes the current background.
constexpr int kMinEraseRun = 8;

std::string Expanded(const char* value) {
    return ExpandedCapability(value);
}

// Italics where the terminal has them; nothing elsewhere.
std::string Italic() {
    const char* sitm = StringCapability("sitm");
    return sitm != nullptr ? Expanded(sitm) : std::string();
}

bool Flag(const char* name) {
    // tigetflag gives -1 for a name that is not a boolean capability and 0 for an absent one; both
    // count as off.
    return tigetflag(name) > 0;
}

}  // namespace

WriterCaps WriterCaps::FromTerminfo(bool colourWanted) {
    WriterCaps caps;
    caps.autoMarginGlitch = Flag("am") && !Flag("xenl");
    caps.backColourErase = Flag("bce");
    // An absent number comes back negative from tigetnum, so it fails this test too.
    caps.colour = colourWanted && tigetnum("colors") >= 8 && StringCapability("setaf") != nullptr &&
                  StringCapability("setab") != nullptr;
    return caps;
}

ScreenWriter::ScreenWriter(const WriterCaps& caps) : caps_(caps) {
    sgr0_ = Expanded(StringCapability("sgr0"));
    civis_ = Expanded(StringCapability("civis"));
    cnorm_ = Expanded(StringCapability("cnorm"));
    haveSgr_ = StringCapability("sgr") != nullptr;
    cup_ = StringCapability("cup");
    hpa_ = StringCapability("hpa");
    cuf_ = StringCapability("cuf");
    ech_ = caps_.backColourErase ? StringCapability("ech") : nullptr;
    if (caps_.colour) {
        // One slot for each palette index, filled on first use. Without colour both stay empty, so
        // Setaf and Setab may be called only when caps_.colour is set.
        setaf_.resize(256);
        setab_.resize(256);
    }
}

// Drops the wanted cells as well, so the caller has to Put its whole picture again; Cleared alone
// keeps them and sends them again.
void ScreenWriter::Resize(int rows, int cols) {
    rows_ = std::max(rows, 0);
    cols_ = std::max(cols, 0);
    const std::size_t n = static_cast<std::size_t>(rows_) * static_cast<std::size_t>(cols_);
    wanted_.assign(n, OutCell{});
    shown_.assign(n, OutCell{});
    rowChanged_.assign(static_cast<std::size_t>(rows_), true);
    Cleared();
}

void ScreenWriter::Put(int row, int col, const OutCell& cell) {
    if (row < 0 || col < 0 || row >= rows_ || col >= cols_) return;
    OutCell& wanted = wanted_[Index(row, col)];
    // An equal cell leaves its row unmarked, which lets Update skip the row without comparing its
    // cells.
    if (wanted == cell) return;
    wanted = cell;
    rowChanged_[static_cast<std::size_t>(row)] = true;
    anyChanged_ = true;
}

void ScreenWriter::Cleared() {
    std::fill(shown_.begin(), shown_.end(), OutCell{});
    std::fill(rowChanged_.begin(), rowChanged_.end(), true);
    anyChanged_ = true;
    penKnown_ = false;
    // No real position equals -1, so the next MoveTo has to use the absolute motion.
    curRow_ = curCol_ = -1;
    cursorKnown_ = false;
}

const std::string& ScreenWriter::Setaf(int index) {
    std::string& s = setaf_[static_cast<std::size_t>(index)];
    // An empty slot means not expanded yet. The result is kept because tiparm's own buffer is
    // overwritten by its next call.
    if (s.empty()) s = Expanded(tiparm(StringCapability("setaf"), index));
    return s;
}

const std::string& ScreenWriter::Setab(int index) {
    std::string& s = setab_[static_cast<std::size_t>(index)];
    if (s.empty()) s = Expanded(tiparm(StringCapability("setab"), index));
    return s;
}

void ScreenWriter::MoveTo(std::string& out, int row, int col) {
    if (row == curRow_ && col == curCol_) return;
    // Rewriting a few unchanged cells in the pen already set is the shortest move.
    if (row == curRow_ && curCol_ >= 0 && col > curCol_ && col - curCol_ <= kMaxGapRewrite) {
        // With the pen unknown, rewritten cells could come out in the wrong look.
        bool rewritable = penKnown_;
        for (int c = curCol_; c < col && rewritable; ++c) {
            const std::size_t i = Index(row, c);
            // Each cell in the gap must already show what is wanted and use the current pen. From
            // column 10 to 13, cells 10 to 12 are checked; a gap of 4 is not tried.
            rewritable = shown_[i] == wanted_[i] && wanted_[i].attr == pen_.attr &&
                         wanted_[i].fg == pen_.fg && wanted_[i].bg == pen_.bg;
        }
        if (rewritable) {
            for (int c = curCol_; c < col; ++c) PutChar(out, wanted_[Index(row, c)].ch);
            curCol_ = col;
            return;
        }
    }
    // The absolute motion works from anywhere; the others need a known row and replace it only
    // when shorter. On an xterm-like terminal, going from column 36 to 40 in row 5 takes 7 bytes
    // with cup, 5 with hpa and 4 with cuf.
    std::string best = Expanded(tiparm(cup_, row, col));
    if (row == curRow_ && curCol_ >= 0) {
        if (hpa_ != nullptr) {
            std::string s = Expanded(tiparm(hpa_, col));
            if (!s.empty() && s.size() < best.size()) best = std::move(s);
        }
        if (col > curCol_ && cuf_ != nullptr) {
            std::string s = Expanded(tiparm(cuf_, col - curCol_));
            if (!s.empty() && s.size() < best.size()) best = std::move(s);
        }
    }
    out += best;
    curRow_ = row;
    curCol_ = col;
}

void ScreenWriter::SetPen(std::string& out, const OutCell& cell) {
    if (!penKnown_ || pen_.attr != cell.attr) {
        if (haveSgr_) {
            const int a = cell.attr;
            // sgr sets all its attributes at once, so those passed as 0 go off. The first 0 is
            // standout, the last three are invisible, protected and alternate character set.
            out += Expanded(tiparm(StringCapability("sgr"), 0, (a & kAttrUnderline) ? 1 : 0,
                                   (a & kAttrReverse) ? 1 : 0, (a & kAttrBlink) ? 1 : 0,
                                   (a & kAttrDim) ? 1 : 0, (a & kAttrBold) ? 1 : 0, 0, 0, 0));
            // sgr has no italic; sitm goes after it.
            if ((a & kAttrItalic) != 0) out += Italic();
        } else {
            // Without sgr, everything is switched off first and the wanted attributes are added
            // one by one.
            out += sgr0_;
            if (cell.attr & kAttrBold) out += Expanded(StringCapability("bold"));
            if (cell.attr & kAttrDim) out += Expanded(StringCapability("dim"));
            if (cell.attr & kAttrUnderline) out += Expanded(StringCapability("smul"));
            if (cell.attr & kAttrReverse) out += Expanded(StringCapability("rev"));
            if (cell.attr & kAttrBlink) out += Expanded(StringCapability("blink"));
            if (cell.attr & kAttrItalic) out += Italic();
        }
        // Setting the attributes resets the colours as well.
        pen_.attr = cell.attr;
        // -1 differs from any real palette index, so the colours wanted are sent again below.
        pen_.fg = pen_.bg = -1;
        penKnown_ = true;
    }
    if (caps_.colour) {
        if (cell.fg != pen_.fg && cell.fg >= 0) out += Setaf(cell.fg);
        if (cell.bg != pen_.bg && cell.bg >= 0) out += Setab(cell.bg);
    }
    pen_.fg = cell.fg;
    pen_.bg = cell.bg;
}

void ScreenWriter::PutChar(std::string& out, wchar_t ch) {
    out += Utf8FromCodePoint(static_cast<char32_t>(ch));
}

std::string ScreenWriter::Update(bool cursorVisible, int cursorRow, int cursorCol) {
    std::string out;
    // A cursor asked for outside the grid is treated as hidden.
    const bool visible =
        cursorVisible && cursorRow >= 0 && cursorCol >= 0 && cursorRow < rows_ && cursorCol < cols_;
    // Hidden before any drawing, so it is not seen jumping about; an unknown state is hidden as
    // well.
    if (!visible && (!cursorKnown_ || cursorShown_)) {
        out += civis_;
        cursorShown_ = false;
    }
    for (int r = 0; r < rows_ && anyChanged_; ++r) {
        if (!rowChanged_[static_cast<std::size_t>(r)]) continue;
        rowChanged_[static_cast<std::size_t>(r)] = false;
        for (int c = 0; c < cols_; ++c) {
            const std::size_t i = Index(r, c);
            const OutCell& cell = wanted_[i];
            if (shown_[i] == cell) continue;
            // The last cell of a terminal that scrolls on it is left alone.
            if (caps_.autoMarginGlitch && r == rows_ - 1 && c == cols_ - 1) continue;
            MoveTo(out, r, c);
            SetPen(out, cell);
            int run = 1;
            // The erase only fills in the background, so blanks in reverse or underlined are
            // written as characters.
            if (ech_ != nullptr && cell.ch == L' ' &&
                (cell.attr & (kAttrReverse | kAttrUnderline)) == 0) {
                while (c + run < cols_ && wanted_[i + static_cast<std::size_t>(run)] == cell) ++run;
            }
            // Ten equal blanks from column 5 go out as one ech of 10. The loop resumes at column
            // 15 while curCol_ stays 5, so the next changed cell gets a motion of its own.
            if (run >= kMinEraseRun) {
                out += Expanded(tiparm(ech_, run));  // the cursor stays where it is
                for (int k = 0; k < run; ++k) shown_[i + static_cast<std::size_t>(k)] = cell;
                c += run - 1;
                continue;
            }
            PutChar(out, cell.ch);
            // Recorded as each cell goes out, because MoveTo relies on shown_ when it checks a gap
            // later in the same update.
            shown_[i] = cell;
            // Past the last column the terminal's cursor is not to be trusted.
            curCol_ = c + 1 < cols_ ? c + 1 : -1;
            if (curCol_ < 0) curRow_ = -1;
        }
    }
    anyChanged_ = false;
    if (visible) {
        // Moved before it is made visible, so it appears in its final place. The motion is empty
        // if it is already there.
        MoveTo(out, cursorRow, cursorCol);
        if (!cursorKnown_ || !cursorShown_) {
            out += cnorm_;
            cursorShown_ = true;
        }
    }
    cursorKnown_ = true;
    return out;
}

// Forgetting the pen makes the next SetPen send attributes and colours in full; the cells shown
// and the cursor position stay valid.
std::string ScreenWriter::ResetPen() {
    std::string out = sgr0_;
    if (caps_.colour) out += Expanded(StringCapability("op"));
    penKnown_ = false;
    return out;
}

}  // namespace win::terminal
