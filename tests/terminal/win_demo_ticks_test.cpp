// The window system's loop on a real terminal: a timer tick that changes
// nothing sends nothing, and one that rewrites a line sends only that.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "probe_protocol.h"
#include "support/pty_process.h"

namespace {

constexpr int kTicks = 20;

std::string TempOutput() {
    char dir[] = "/tmp/win-demo-ticks.XXXXXX";
    if (mkdtemp(dir) == nullptr) return "/tmp/win-demo-ticks.out";
    return std::string(dir) + "/out";
}

// The characters printed among the bytes: escape sequences and cursor
// motions (backspace, carriage return) left out.
std::string PrintedText(const std::string& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        const char next = i + 1 < bytes.size() ? bytes[i + 1] : '\0';
        if (c == '\x1b' && next == '[') {
            i += 2;  // a control sequence runs to its final byte, @ to ~
            while (i < bytes.size() && (bytes[i] < '@' || bytes[i] > '~')) ++i;
        } else if (c == '\x1b') {
            i += next == '(' ? 2 : 1;  // a character-set choice, or a two-byte escape
        } else if (static_cast<unsigned char>(c) >= 0x20) {
            text += c;
        }
    }
    return text;
}

// What the terminal received in each turn of the loop after ticks 1..n-1.
std::vector<std::string> BytesPerTick(const std::vector<std::string>& extra) {
    std::vector<std::string> argv = {WIN_DEMO,  TempOutput(),           "--timer", "10",
                                     "--ticks", std::to_string(kTicks), "--mark"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    PtyProcess demo(argv, {});
    std::vector<std::string> perTick;
    if (!demo.ReadUntil(kMark)) return perTick;  // the dialog's first paint comes before
    for (int tick = 1; tick < kTicks; ++tick) {
        const auto bytes = demo.ReadUntil(kMark);
        if (!bytes) break;
        perTick.push_back(*bytes);
    }
    const int status = demo.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return perTick;
}

TEST(TimerTicks, UnchangedScreenSendsNothing) {
    const std::vector<std::string> perTick = BytesPerTick({});
    ASSERT_EQ(perTick.size(), static_cast<std::size_t>(kTicks - 1));
    for (const std::string& bytes : perTick) EXPECT_EQ(bytes.size(), 0u);
}

TEST(TimerTicks, ChangedLineSendsOnlyThatLine) {
    const std::vector<std::string> perTick = BytesPerTick({"--change"});
    ASSERT_EQ(perTick.size(), static_cast<std::size_t>(kTicks - 1));
    for (std::size_t i = 0; i < perTick.size(); ++i) {
        const std::string& bytes = perTick[i];
        // Tick i + 1 turned "Ticks: <i>" into "Ticks: <i + 1>": the digits
        // that differ go out, and nothing else is drawn.
        const std::string number = std::to_string(i + 1);
        const std::string text = PrintedText(bytes);
        EXPECT_FALSE(text.empty());
        EXPECT_TRUE(number.ends_with(text)) << text << " of " << number;
        EXPECT_LT(bytes.size(), 80u) << bytes;
    }
}

}  // namespace
