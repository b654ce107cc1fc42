// The poller against simulated nodes that rewrite their records as fast as
// they can, each write under the node's lock: every line it builds is a whole
// record, never half of one write and half of another. Beside each poll the
// same record is read once more without asking for locks, which shows how
// often an unguarded read would have caught a write half done.
#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "monitor/poller.h"
#include "platform/dos/doscalls.h"
#include "support/child_process.h"
#include "support/line_stamp.h"
#include "support/poller_on_sim_file.h"
#include "support/recording_shell.h"
#include "support/temp_dir.h"
#include "support/usernet_file.h"

namespace {

constexpr unsigned kNodes = 8;
constexpr unsigned kWriters = 3;  // simulator processes, all over the same nodes
constexpr const char* kSeconds = "4";
constexpr const char* kRate = "50000";  // more than one simulator can reach

bool RawReadTorn(unsigned k) {
    RecordImage image{};
    ULONG got = 0;
    DosReadAt(g_app.usernetFile, RecordOffset(kNodes, k), image.data(), kRecordSize, &got);
    return got == kRecordSize && CheckStamp(k, DecodeNodeRecord(image)) == StampCheck::Bad;
}

TEST(PollerUnderNodesTest, NoLineIsBuiltFromAHalfWrittenRecord) {
    TempDir dir;
    const std::string path = dir.File("usernet.dat");
    ASSERT_NO_FATAL_FAILURE(OpenSimFileForPoller(path, kNodes));

    std::vector<std::unique_ptr<BackgroundProcess>> writers;
    for (unsigned i = 0; i < kWriters; ++i) {
        writers.push_back(std::make_unique<BackgroundProcess>(
            std::vector<std::string>{USERNET_SIM_PATH, "run", path, "--rate", kRate, "--seconds",
                                     kSeconds, "--seed", std::to_string(i + 1)}));
    }
    unsigned polls = 0, refreshed = 0, good = 0, rawTorn = 0;
    std::vector<std::string> torn;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::stoi(kSeconds));
    while (std::chrono::steady_clock::now() < end) {
        const unsigned k = g_app.pollCursor > kNodes ? 1 : g_app.pollCursor;
        testshell::Replaced().clear();
        ASSERT_EQ(PollNextNode(), 0);
        ++polls;
        if (RawReadTorn(k)) ++rawTorn;
        if (testshell::Replaced().empty()) continue;  // the node held its record
        ++refreshed;
        const std::string& line = testshell::Lines()[k - 1];
        switch (CheckLineStamp(line)) {
            case StampCheck::Good:
                ++good;
                break;
            case StampCheck::Bad:
                torn.push_back(line);
                break;
            case StampCheck::None:
                break;  // the idle record from before the first write
        }
    }
    for (auto& writer : writers) EXPECT_EQ(writer->Wait(), 0);
    CloseUsernetForApp();

    std::cout << polls << " polls, " << refreshed << " lines refreshed, " << good
              << " stamps intact, " << torn.size() << " torn; unguarded reads: " << rawTorn
              << " torn\n";
    EXPECT_TRUE(torn.empty()) << torn.size() << " torn, e.g. " << torn.front();
    EXPECT_GT(good, 1000u);
    EXPECT_EQ(testshell::Shown(), std::vector<std::string>{});
}

}  // namespace
