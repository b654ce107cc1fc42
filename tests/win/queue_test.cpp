// The message loop: order of messages, timers on the loop's clock, dropped
// messages for destroyed windows.
#include <optional>

#include "support/recorder.h"
#include "support/win_test.h"

namespace {

constexpr ULONG UM_FIRST = WM_USER + 1;
constexpr ULONG UM_SECOND = WM_USER + 2;

// One visible window that records its messages. Time is the display's clock, which the tests move
// with Advance or ThenWait, so timers fall due at exact moments.
class QueueTest : public WinTest {
  protected:
    void SetUp() override {
        Start();
        ResetRecorder(hab_);
        hwnd_ = WinCreateWindow(HWND_DESKTOP, kRecordingClass, "", WS_VISIBLE, 0, 0, 120, 64,
                                NULLHANDLE, HWND_TOP, 1, nullptr, nullptr);
        ASSERT_NE(hwnd_, NULLHANDLE);
        // Clears the messages of creation. The window's first paint is still owed at this point,
        // and the tests that expect a WM_PAINT without asking for one rely on it.
        Log().clear();
    }
    HWND hwnd_ = NULLHANDLE;
};

TEST_F(QueueTest, PostedMessagesComeBeforeADueTickAndTheTickBeforePaint) {
    WinStartTimer(hab_, hwnd_, 0, 100);
    // Five intervals pass before anything is posted, so the tick is the older event and still has
    // to wait for both messages.
    D().Advance(500);  // the timer is long due
    WinPostMsg(hwnd_, UM_FIRST, 0, 0);
    WinPostMsg(hwnd_, UM_SECOND, 0, 0);
    RunLoop();
    EXPECT_EQ(LogIds({UM_FIRST, UM_SECOND, WM_TIMER, WM_PAINT}),
              (std::vector<ULONG>{UM_FIRST, UM_SECOND, WM_TIMER, WM_PAINT}));
}

// A key taken when a tick is already due (the last one ran long, on a slow
// file): what the key changed is painted and on the screen before that tick
// starts.
TEST_F(QueueTest, InputIsDrawnBeforeADueTick) {
    WinStartTimer(hab_, hwnd_, 0, 100);
    WinSetFocus(HWND_DESKTOP, hwnd_);
    // Keeps the first paint and ticks before the key out of the test: until the key arrives,
    // nothing is drawn and no tick is judged.
    bool keyTaken = false;
    // Empty means that no tick came after the key, which the assertions report apart from a tick
    // that came too early.
    std::optional<bool> shownAtTheTick;
    React([&](HWND hwnd, ULONG msg, MPARAM, MPARAM, MRESULT&) {
        if (msg == WM_CHAR) {
            keyTaken = true;
            WinInvalidateRect(hwnd, nullptr, FALSE);
        } else if (msg == WM_PAINT && keyTaken) {
            HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
            GpiErase(hps);
            POINTL at{0, 0};
            GpiCharStringAt(hps, &at, 3, "KEY");
            WinEndPaint(hps);
            return true;
        } else if (msg == WM_TIMER && keyTaken && !shownAtTheTick) {
            // Set once, at the first tick after the key. The condition above asks whether a value
            // is present, so a stored false is not overwritten by a later tick.
            shownAtTheTick = D().Shows("KEY");
        }
        return false;
    });
    D().Then([](win::HeadlessDisplay& d) {
        // Key and clock move in the same step, so the loop finds the input and the overdue tick
        // waiting together.
        d.PressKey(win::Key::Down);
        d.Advance(500);  // the tick is due as the key comes
    });
    RunLoop();
    ASSERT_TRUE(shownAtTheTick.has_value()) << "no tick after the key";
    EXPECT_TRUE(*shownAtTheTick) << "the key was drawn only after the tick";
}

TEST_F(QueueTest, ALateTimerGivesOneTickNotTheMissedOnes) {
    WinStartTimer(hab_, hwnd_, 7, 100);
    D().Advance(1000);
    EXPECT_FALSE(win::RunUntilIdle());
    // Ten intervals of 100 ms went by, yet one tick is delivered. Its mp1 carries the timer's id,
    // 7.
    ASSERT_EQ(LogOf(WM_TIMER).size(), 1u);
    EXPECT_EQ(SHORT1FROMMP(LogOf(WM_TIMER)[0].mp1), 7);
}

TEST_F(QueueTest, ARestartedTimerTakesTheNewInterval) {
    WinStartTimer(hab_, hwnd_, 0, 1000);
    D().ThenWait(1000);
    D().Then([this](win::HeadlessDisplay&) {
        EXPECT_EQ(LogOf(WM_TIMER).size(), 1u);
        // Same window and id, so this replaces the running timer and does not add a second one.
        // The interval counts from here: 1000 / 250 gives four more ticks.
        WinStartTimer(hab_, hwnd_, 0, 250);
    });
    D().ThenWait(1000);
    RunLoop();
    EXPECT_EQ(LogOf(WM_TIMER).size(), 5u);  // one at 1000 ms, then four of 250 ms
}

TEST_F(QueueTest, TheLoopWaitsForTheNextTimerAndForeverWithoutOne) {
    // A step sees the timeout of the wait that led to it, so a timer started or stopped in one
    // step is checked in the next. -1 means waiting without limit, and 250 ms is 250'000
    // microseconds.
    D().Then([](win::HeadlessDisplay& d) { EXPECT_EQ(d.LastTimeoutMicros(), -1); });
    D().Then([this](win::HeadlessDisplay&) { WinStartTimer(hab_, hwnd_, 0, 250); });
    D().Then([](win::HeadlessDisplay& d) { EXPECT_EQ(d.LastTimeoutMicros(), 250'000); });
    D().Then([this](win::HeadlessDisplay&) { WinStopTimer(hab_, hwnd_, 0); });
    D().Then([](win::HeadlessDisplay& d) { EXPECT_EQ(d.LastTimeoutMicros(), -1); });
    RunLoop();
    EXPECT_TRUE(D().RanOutOfSteps());
}

TEST_F(QueueTest, MessagesForADestroyedWindowAreDropped) {
    const HWND other = WinCreateWindow(HWND_DESKTOP, kRecordingClass, "", 0, 0, 0, 10, 10,
                                       NULLHANDLE, HWND_TOP, 2, nullptr, nullptr);
    // Leaves a timer and a posted message outstanding when the window goes. Advancing the clock
    // afterwards would make the timer due if it had survived.
    WinStartTimer(hab_, other, 0, 10);
    WinPostMsg(other, UM_FIRST, 0, 0);
    WinDestroyWindow(other);
    D().Advance(100);
    // Cleared after the destruction, since the window's own last messages may name its handle.
    Log().clear();
    EXPECT_FALSE(win::RunUntilIdle());
    for (const Recorded& r : Log()) EXPECT_NE(r.hwnd, other);
    // The dead handle is refused at once: a post reports FALSE and a send gives 0 without reaching
    // the handler.
    EXPECT_EQ(WinPostMsg(other, UM_FIRST, 0, 0), FALSE);
    EXPECT_EQ(WinSendMsg(other, UM_FIRST, 0, 0), 0);
}

TEST_F(QueueTest, SendCallsAtOnceAndCloseEndsTheLoop) {
    React([](HWND, ULONG msg, MPARAM mp1, MPARAM, MRESULT& reply) {
        if (msg != UM_FIRST) return false;
        reply = mp1 * 2;
        return true;
    });
    // No loop is running yet, so the doubled value can come back only through a direct call of the
    // window's procedure.
    EXPECT_EQ(WinSendMsg(hwnd_, UM_FIRST, 21, 0), 42);
    WinPostMsg(hwnd_, WM_CLOSE, 0, 0);
    D().Then([](win::HeadlessDisplay&) { FAIL() << "the loop should have ended on WM_QUIT"; });
    RunLoop();
    // The queued step was never taken: the posted WM_CLOSE led to WM_QUIT before the loop turned
    // to the script.
    EXPECT_EQ(D().StepsLeft(), 1u);
}

TEST_F(QueueTest, PaintComesOnlyForInvalidWindowsAndOnlyOnce) {
    EXPECT_FALSE(win::RunUntilIdle());
    // This is the first paint, owed since SetUp. The second run adds none, because painting made
    // the window valid.
    EXPECT_EQ(LogOf(WM_PAINT).size(), 1u);
    EXPECT_FALSE(win::RunUntilIdle());
    EXPECT_EQ(LogOf(WM_PAINT).size(), 1u);
    WinInvalidateRect(hwnd_, nullptr, FALSE);
    WinInvalidateRect(hwnd_, nullptr, FALSE);
    EXPECT_FALSE(win::RunUntilIdle());
    // Two invalidations before the loop runs merge into one paint, so the count goes from 1 to 2,
    // not 3.
    EXPECT_EQ(LogOf(WM_PAINT).size(), 2u);
}

}  // namespace
