// A small program on the terminal back end alone, for the pty tests: it runs
// the commands given as arguments and reports events on descriptor 3.
//
//   put ROW COL HEX [FG BG [ATTR]]   cursor ROW COL VISIBLE   flush   mark
//   title TEXT   bell   events N   busy MS   meta   close   exit   abort   segv
//
// "mark" writes kMark straight to the terminal, so the reader can cut the
// output into what each flush sent.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include "platform/text/cp437.h"
#include "platform/win/terminal/terminal_display.h"
#include "probe_protocol.h"
#include "shell/item_style.h"

namespace {

// One unbuffered write for each line, so a report made just before abort or a signal is not lost
// in a stdio buffer. Descriptor 3 keeps reports out of the terminal output under test.
void Report(const std::string& line) {
    const std::string out = line + "\n";
    [[maybe_unused]] const ssize_t n = write(3, out.data(), out.size());
}

// The key's value is the index, so the names must stand in the order of win::Key: Enter is 1 and
// F1 is 16. A key added to the enumeration needs its name at the same place.
const char* KeyName(win::Key key) {
    static constexpr const char* kNames[] = {
        "None",   "Enter", "Escape", "Tab",    "BackTab",  "Backspace", "Delete",
        "Insert", "Home",  "End",    "PageUp", "PageDown", "Up",        "Down",
        "Left",   "Right", "F1",     "F2",     "F3",       "F4",        "F5",
        "F6",     "F7",    "F8",     "F9",     "F10",      "F11",       "F12",
    };
    return kNames[static_cast<int>(key)];
}

std::string Describe(const win::InputEvent& event) {
    std::string text;
    switch (event.kind) {
        case win::InputKind::Key: {
            const win::KeyEvent& k = event.key;
            text = k.key == win::Key::None ? "key ch=" + Utf8FromCodePoint(k.ch)
                                           : std::string("key ") + KeyName(k.key);
            if (k.alt) text += " alt";
            if (k.ctrl) text += " ctrl";
            if (k.shift) text += " shift";
            break;
        }
        case win::InputKind::Mouse: {
            static constexpr const char* kActions[] = {"press", "release", "drag"};
            const win::MouseEvent& m = event.mouse;
            text = std::string("mouse ") + kActions[static_cast<int>(m.action)] + " " +
                   std::to_string(m.button) + " " + std::to_string(m.row) + " " +
                   std::to_string(m.col);
            break;
        }
        case win::InputKind::Resize:
            text = "resize";
            break;
        case win::InputKind::Terminate:
            text = "terminate";
            break;
        case win::InputKind::Paste:
            text = "paste ";
            for (const char32_t ch : event.paste) text += Utf8FromCodePoint(ch);
            break;
    }
    return text;
}

// Reads the next word as hexadecimal, 41 giving 65. Once a word is missing the stream stays
// failed, so all later calls return their fallback too; this is what lets put leave out its
// trailing arguments. A word that does not start as a number makes stoul throw.
unsigned long Hex(std::istringstream& in, unsigned long fallback) {
    std::string word;
    if (!(in >> word)) return fallback;
    return std::stoul(word, nullptr, 16);
}

}  // namespace

int main(int argc, char** argv) {
    RegisterItemLooks();  // the program's looks, as its start-up hands them over
    std::string whyNot;
    std::unique_ptr<win::Display> display = win::CreateTerminalDisplay(whyNot);
    if (!display) {
        Report("refused: " + whyNot);
        return 2;
    }
    Report("ready " + std::to_string(display->Columns()) + "x" + std::to_string(display->Rows()));

    for (int i = 1; i < argc; ++i) {
        std::istringstream in(argv[i]);
        std::string command;
        in >> command;
        if (command == "put") {
            int row = 0;
            int col = 0;
            in >> row >> col;
            win::Cell cell;
            cell.ch = static_cast<char32_t>(Hex(in, ' '));
            cell.fg = static_cast<win::Rgb>(Hex(in, cell.fg));
            cell.bg = static_cast<win::Rgb>(Hex(in, cell.bg));
            cell.attr = static_cast<std::uint8_t>(Hex(in, 0));
            cell.style = static_cast<win::ItemStyle>(Hex(in, 0));
            display->Put(row, col, cell);
        } else if (command == "cursor") {
            int row = 0;
            int col = 0;
            int visible = 0;
            in >> row >> col >> visible;
            display->SetCursor(row, col, visible != 0);
        } else if (command == "flush") {
            display->Flush();
        } else if (command == "mark") {
            [[maybe_unused]] const ssize_t n = write(1, kMark, sizeof kMark - 1);
        } else if (command == "title") {
            std::string text(argv[i]);
            display->SetTitle(text.substr(text.find(' ') + 1));
        } else if (command == "bell") {
            display->Bell();
        } else if (command == "events") {
            int count = 0;
            in >> count;
            win::InputEvent event;
            while (count > 0) {
                display->WaitInput(-1);
                while (count > 0 && display->ReadInput(event)) {
                    std::string line = Describe(event);
                    if (event.kind == win::InputKind::Resize) {
                        line += " " + std::to_string(display->Columns()) + "x" +
                                std::to_string(display->Rows());
                    }
                    Report(line);
                    --count;
                }
            }
        } else if (command == "meta") {
            Report(display->EightBitMetaIsAlt() ? "eight-bit meta is alt" : "eight-bit is text");
        } else if (command == "busy") {
            // Reads nothing for a while, as the program does in a lock wait;
            // signals that come meanwhile wait in the pipe.
            int ms = 0;
            in >> ms;
            Report("busy");
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        } else if (command == "close") {
            display.reset();
        } else if (command == "exit") {
            std::exit(0);  // the display is still open: atexit restores the terminal
        } else if (command == "abort") {
            std::abort();
        } else if (command == "segv") {
            std::raise(SIGSEGV);
        }
    }
    display.reset();
    Report("done");
    return 0;
}
