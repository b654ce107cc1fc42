// The simulator's log is what the program tests compare the file against, so
// it must say exactly what the simulator left in each record it wrote.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/file_bytes.h"
#include "support/sim_log.h"
#include "support/temp_dir.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes RecordBytes(const Bytes& file, unsigned k) {
    const auto offset = static_cast<std::ptrdiff_t>(RecordOffset(6, k));
    return Bytes(file.begin() + offset, file.begin() + offset + kRecordSize);
}

TEST(SimulatorLogTest, HoldsTheLastRecordOfEachNodeItWroteAndNoOthers) {
    TempDir dir;
    const std::string path = dir.File("usernet.dat");
    const std::string log = dir.File("sim.log");
    ASSERT_EQ(RunProcess({USERNET_SIM_PATH, "create", path, "--nodes", "6"}).exitCode, 0);
    const Bytes before = ReadBytes(path);
    const ProcessResult run =
        RunProcess({USERNET_SIM_PATH, "run", path, "--rate", "2000", "--seconds", "0.5", "--node",
                    "2", "--node", "5", "--log", log});
    ASSERT_EQ(run.exitCode, 0) << run.err;

    const SimLog sim = ReadSimLog(log);
    const Bytes after = ReadBytes(path);
    EXPECT_GT(sim.updates, 500u);  // paced by the clock: about 1000 in half a second
    ASSERT_EQ(sim.last.size(), 2u);
    for (unsigned k = 1; k <= 6; ++k) {
        const bool written = k == 2 || k == 5;
        const Bytes expected = written
                                   ? Bytes(sim.last.at(k).image.begin(), sim.last.at(k).image.end())
                                   : RecordBytes(before, k);
        EXPECT_EQ(RecordBytes(after, k), expected) << "node " << k;
    }
    const ProcessResult outOfRange =
        RunProcess({USERNET_SIM_PATH, "run", path, "--node", "7", "--seconds", "0.1"});
    EXPECT_EQ(outOfRange.exitCode, 2);
}

}  // namespace
