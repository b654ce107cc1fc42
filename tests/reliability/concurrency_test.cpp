// Twenty seconds of the monitor among busy nodes (see concurrency_run.h).
#include <gtest/gtest.h>

#include <iostream>

#include "concurrency_run.h"

namespace {

TEST(ConcurrencyTest, MonitorAmongBusyNodesLosesAndTearsNothing) {
    ConcurrencyFigures figures;
    RunConcurrency(20, figures);
    if (IsSkipped()) return;
    std::cout << "concurrency: " << figures.Summary() << "\n";
}

}  // namespace
