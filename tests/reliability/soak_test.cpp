// The concurrency run for as long as SOAK_SECONDS says (scripts/soak); without
// it the test skips, so a plain ctest run leaves it out.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

#include "concurrency_run.h"

namespace {

TEST(SoakTest, MonitorAmongBusyNodesForSoakSeconds) {
    const char* seconds = std::getenv("SOAK_SECONDS");
    if (seconds == nullptr || std::atof(seconds) <= 0) GTEST_SKIP() << "SOAK_SECONDS is not set";
    ConcurrencyFigures figures;
    RunConcurrency(std::atof(seconds), figures);
    if (IsSkipped()) return;
    std::cout << "soak: " << figures.Summary() << "\n";
}

}  // namespace
