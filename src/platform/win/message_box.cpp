// Message boxes: the text in lines (\r breaks them), a warning mark for
// MB_WARNING or a question mark for MB_QUERY, and an OK button or, for
// MB_YESNO, Yes and No; sized to the text and centred on the screen.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/win/frame.h"
#include "platform/win/inspect.h"
#include "platform/win/loop.h"
#include "platform/win/modal.h"
#include "platform/win/paint.h"
#include "platform/win/palette.h"
#include "platform/win/window_ops.h"

namespace win {

namespace {

constexpr int kMarkCols = 4;  // " ! " and a space
constexpr int kButtonCols = 6;
constexpr int kButtonGap = 2;
// The low four bits of the style choose the buttons. They are masked out before the comparison
// with MB_YESNO, so that the mark and default-button flags do not disturb it.
constexpr ULONG kButtonsMask = 0x000F;
// Counted from the top of the surface: the border with the title is row 0, and row 1 stays blank.
constexpr int kTextRow = 2;

// Hung on the frame window as its data. Painting, closing and OpenMessageBoxes get it back through
// Data<MessageBoxData>() and take a null result to mean that the window is no message box.
struct MessageBoxData : FrameData {
    std::string text;
    std::vector<std::string> lines;
    ULONG style = 0;
};

// Starts with one empty line, so an empty text still gives one line. \r\n counts as a single
// break: "a\r\nb" gives "a" and "b", while "a\r" gives "a" and an empty line.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            lines.emplace_back();
            continue;
        }
        lines.back().push_back(c);
    }
    return lines;
}

// Draws on the surface with its own clip instead of the invalid region, so the whole text is
// written again at each paint. When both mark flags are set, the warning mark wins.
void PaintContent(HWND hwnd) {
    Window* w = Find(hwnd);
    const auto* d = w != nullptr ? w->Data<MessageBoxData>() : nullptr;
    if (d == nullptr) return;
    // Inside the border; a line too long for the screen is cut.
    const CellRect inside{1, 1, w->surface.Cols() - 2, w->surface.Rows() - 2};
    const Rgb bg = WindowBackground(*w);
    int col = 2;
    if ((d->style & (MB_WARNING | MB_QUERY)) != 0) {
        DrawText(w->surface, inside, col, kTextRow, (d->style & MB_WARNING) != 0 ? " ! " : " ? ",
                 TextStyle{theme::kBlack, theme::kYellow, kAttrBold});
        col += kMarkCols;
    }
    for (std::size_t i = 0; i < d->lines.size(); ++i) {
        DrawText(w->surface, inside, col, kTextRow + static_cast<int>(i), d->lines[i],
                 TextStyle{theme::kBlack, bg, kAttrNone});
    }
}

MRESULT MessageBoxProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
        case WM_PAINT:
            // The frame goes first, so that nothing it draws can cover the text.
            FrameWndProc(hwnd, msg, mp1, mp2);
            PaintContent(hwnd);
            return 0;
        // Any command ends the box, whatever its id; the id matters only for telling Yes from No.
        case WM_COMMAND: {
            Window* w = Find(hwnd);
            const auto* d = w != nullptr ? w->Data<MessageBoxData>() : nullptr;
            if (d != nullptr && (d->style & kButtonsMask) == MB_YESNO) {
                // Esc and the close command are No: only Yes says yes.
                WinDismissDlg(hwnd, SHORT1FROMMP(mp1) == MBID_YES ? MBID_YES : MBID_NO);
            } else {
                WinDismissDlg(hwnd, MBID_OK);
            }
            return 0;
        }
        default:
            return WinDefDlgProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace

// Walks the modal windows in their stored order and skips those without message box data, such as
// plain dialogs. Gives an empty list when there is no window system.
std::vector<MessageBoxInfo> OpenMessageBoxes() {
    std::vector<MessageBoxInfo> boxes;
    const WinState* s = State();
    if (s == nullptr) return boxes;
    for (HWND hwnd : s->modal) {
        Window* w = Find(hwnd);
        const auto* d = w != nullptr ? w->Data<MessageBoxData>() : nullptr;
        if (d != nullptr) boxes.push_back({hwnd, w->text, d->text, d->style, w->owner});
    }
    return boxes;
}

}  // namespace win

// Builds the box as a frame window with its own procedure and buttons, then stays in RunModal
// until a command dismisses it; the MBID_* given to WinDismissDlg is the result. Gives 0 when
// there is no window system or the frame cannot be made.
ULONG WinMessageBox(HWND, HWND owner, const char* text, const char* title, ULONG, ULONG style) {
    using namespace win;
    if (State() == nullptr) return 0;
    const bool yesNo = (style & kButtonsMask) == MB_YESNO;
    const bool defaultNo = yesNo && (style & MB_DEFBUTTON2) != 0;
    // A key meant for the window underneath never answers the question.
    if (defaultNo) DiscardTypeAhead();
    const WinState& s = St();
    // Read before the box and its buttons exist, since making them can move the focus that
    // RunModal has to give back.
    const HWND previousFocus = s.focus;
    auto data = std::make_unique<MessageBoxData>();
    data->flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER;
    data->isDialog = true;
    data->isMessageBox = true;
    data->moveable = (style & MB_MOVEABLE) != 0;
    data->text = text != nullptr ? text : "";
    data->lines = SplitLines(data->text);
    data->style = style;
    // Only a null title becomes "Error"; an empty one stays empty.
    const std::string caption = title != nullptr ? title : "Error";

    int widest = 0;
    for (const std::string& line : data->lines)
        widest = std::max(widest, static_cast<int>(line.size()));
    const int mark = (style & (MB_WARNING | MB_QUERY)) != 0 ? kMarkCols : 0;
    const int buttonsCols = yesNo ? 2 * kButtonCols + kButtonGap : kButtonCols;
    // Widths are in bytes, one cell each. For "Save changes?" (13) with a mark, Yes and No, and
    // the caption "Editor" (6): the largest of 13 + 4, 6 + 4 and 14 + 2 is 17, so the box is 21
    // columns wide.
    const int inner =
        std::max({widest + mark, static_cast<int>(caption.size()) + 4, buttonsCols + 2});
    const int cols = std::min(inner + 4, s.screenCols);
    // One line of text gives 6 rows: border, blank, text, blank, buttons, border.
    const int rows = std::min(static_cast<int>(data->lines.size()) + 5, s.screenRows);
    const int top = (s.screenRows - rows) / 2;
    const int left = (s.screenCols - cols) / 2;

    CreateParams box;
    box.cls = WC_FRAME;
    box.text = caption;
    box.style = WS_SAVEBITS;
    box.x = left * s.cellWidth;
    // Window positions count from the bottom of the screen, while top counts from its first row.
    // With 25 rows and a box of 6, top is 9 and the box starts 25 - 9 - 6 = 10 rows up.
    box.y = (s.screenRows - top - rows) * kCellHeightPx;
    box.cx = cols * s.cellWidth;
    box.cy = rows * kCellHeightPx;
    box.owner = owner;
    box.data = std::move(data);
    const HWND hwnd = CreateWindowInternal(std::move(box));
    Window* w = Find(hwnd);
    if (w == nullptr) return 0;
    // Set after creation, so messages sent while the window is being made do not reach
    // MessageBoxProc.
    w->proc = MessageBoxProc;

    auto addButton = [&](const char* label, ULONG id, ULONG buttonStyle, int col) -> HWND {
        CreateParams button;
        button.parent = hwnd;
        button.owner = hwnd;
        button.cls = WC_BUTTON;
        button.text = label;
        button.style = BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE | buttonStyle;
        button.id = id;
        button.x = col * s.cellWidth;
        // One row up from the bottom, just above the lower border.
        button.y = 1 * kCellHeightPx;
        button.cx = kButtonCols * s.cellWidth;
        button.cy = kCellHeightPx;
        return CreateWindowInternal(std::move(button));
    };
    // In a box of 21 columns, Yes and No take 14, so Yes starts at (21 - 14) / 2 = 3 and No at 3 +
    // 6 + 2 = 11.
    const int firstCol = (cols - buttonsCols) / 2;
    if (yesNo) {
        addButton("~Yes", MBID_YES, (defaultNo ? 0 : BS_DEFAULT) | WS_GROUP, firstCol);
        const HWND no = addButton("~No", MBID_NO, defaultNo ? BS_DEFAULT : 0,
                                  firstCol + kButtonCols + kButtonGap);
        // No gets the focus as well as the default style, so both point to the same answer.
        if (defaultNo) SetFocusTo(no);
    } else {
        addButton("OK", MBID_OK, BS_DEFAULT | WS_GROUP, firstCol);
    }

    // Rung before RunModal, which returns only once the box has been answered.
    if ((style & MB_WARNING) != 0) St().display->Bell();
    return RunModal(hwnd, previousFocus);
}
