// A test with the window system running on a headless display.
#pragma once

#include <gtest/gtest.h>

#include "platform/win/headless/headless_display.h"
#include "platform/win/inspect.h"
#include "platform/win/win.h"

class WinTest : public ::testing::Test {
  protected:
    void Start(int cols = 80, int rows = 25) {
        display_ = &win::UseHeadlessDisplay(cols, rows);
        hab_ = WinInitialize(0);
        ASSERT_NE(hab_, NULLHANDLE);
        ASSERT_NE(WinCreateMsgQueue(hab_, 0), NULLHANDLE);
    }
    void TearDown() override {
        if (hab_ != NULLHANDLE) WinTerminate(hab_);
    }
    // The program's loop, until WM_QUIT (the script's end posts one).
    void RunLoop() {
        QMSG qmsg{};
        while (WinGetMsg(hab_, &qmsg, NULLHANDLE, 0, 0)) WinDispatchMsg(hab_, &qmsg);
    }
    win::HeadlessDisplay& D() { return *display_; }

    HAB hab_ = NULLHANDLE;
    win::HeadlessDisplay* display_ = nullptr;
};
