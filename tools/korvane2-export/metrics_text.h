// The Prometheus text exposition of the nodes: what --textfile writes and
// /metrics serves. Built from a snapshot the follow loop takes after a pass,
// so the HTTP threads never touch the follow state.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "feed/follow.h"
#include "usernet/display_class.h"

struct NodeMetrics {
    unsigned k = 0;
    unsigned char code = 0;  // the status code's byte
    std::string status;      // the code as UTF-8; empty for the byte 0x00
    std::string statusText;  // as the monitor shows it
    DisplayClass displayClass = DisplayClass::NotCurrent;
    bool mailWaiting = false;
    std::optional<std::int64_t> updatedEpoch;
};

// Calls and pages seen beginning since the exporter started (not those going
// at its start), and the pages answered.
struct CallCounts {
    std::uint64_t calls = 0;
    std::uint64_t pages = 0;
    std::uint64_t pagesAnswered = 0;
};

// Which nodes get series of their own (--metrics-nodes); the counts per class
// are there whatever the choice.
enum class MetricsNodes : std::uint8_t {
    All,
    Busy,  // neither free nor down: the nodes a sysop may have to look at
    None,
};

// Whether a node in this class gets its own series under the choice.
bool NodeHasSeries(MetricsNodes choice, DisplayClass displayClass);

struct MetricsSnapshot {
    MetricsNodes nodeSeries = MetricsNodes::Busy;
    bool haveHeader = false;
    unsigned nodeCount = 0;
    std::vector<NodeMetrics> nodes;  // the nodes with a record taken
    std::uint64_t readFailures = 0;
    bool readable = false;  // the latest pass read the header and every record
    CallCounts counts;
};

MetricsSnapshot TakeMetricsSnapshot(const FollowState& state, std::uint64_t readFailures,
                                    bool readable, MetricsNodes nodeSeries);

// The text, the same for the text file and /metrics.
std::string RenderMetrics(const MetricsSnapshot& snapshot);

// korvane2_last_read_timestamp_seconds: when the file was last read, so that
// a text file left by an exporter that stopped can be told by its age.
void AppendLastReadMetric(std::string& out, std::int64_t epochSeconds);
