// The poller set up as at start-up on a usernet file that usernet-sim made,
// for the tests that race it against node writers.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "monitor/poller.h"
#include "support/child_process.h"
#include "support/recording_shell.h"
#include "support/usernet_file.h"

// Opens path, made already, for the poller, its list filled.
inline void OpenFileForPoller(const std::string& path) {
    testshell::Reset();
    OpenUsernetForApp(path);
    ReadUsernetHeader();
    FillNodeList();
}

// Creates path with nodes nodes and opens it for the poller, its list filled.
inline void OpenSimFileForPoller(const std::string& path, unsigned nodes) {
    ASSERT_EQ(
        RunProcess({USERNET_SIM_PATH, "create", path, "--nodes", std::to_string(nodes)}).exitCode,
        0);
    OpenFileForPoller(path);
}
