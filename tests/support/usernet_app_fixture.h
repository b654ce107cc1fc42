// A usernet file of the test's own, opened into g_app as start-up opens it,
// with the shell's calls recorded: the fixture of the poller's tests.
// Header-only; a test that uses it links korvane_test_usernet,
// korvane_test_shell and the poller's library.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "monitor/poller.h"
#include "platform/dos/doscalls.h"
#include "support/file_bytes.h"
#include "support/recording_shell.h"
#include "support/temp_dir.h"
#include "support/usernet_file.h"

class UsernetAppFixture : public ::testing::Test {
  protected:
    void SetUp() override { testshell::Reset(); }
    void TearDown() override {
        DosSetClockForTesting(std::nullopt);
        CloseUsernetForApp();
        testshell::Reset();
    }

    // The file is bytes, opened into a fresh g_app.
    void Open(const std::vector<unsigned char>& bytes) {
        WriteBytes(path_, bytes);
        OpenUsernetForApp(path_);
    }
    // The header read and the list filled with placeholders, as at start-up.
    void Fill() {
        ReadUsernetHeader();
        FillNodeList();
    }
    void OpenAndFill(const std::vector<unsigned char>& bytes) {
        Open(bytes);
        Fill();
    }
    // That many timer ticks, each a poll that must not fail.
    void Poll(int times) {
        for (int i = 0; i < times; ++i) ASSERT_EQ(PollNextNode(), 0);
    }

    TempDir dir_;
    std::string path_ = dir_.File("usernet.dat");
};
