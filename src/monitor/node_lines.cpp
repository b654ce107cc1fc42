/*
 * Fills the list with placeholder lines and holds the single copy of the records its lines were
 * built from. FillNodeList ends by forgetting that copy; the next Fit then makes room for the
 * current node count with no record known, so Holds fails for each node until its record is
 * stored.
 */
#include "monitor/node_lines.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "monitor/monitor_calls.h"
#include "platform/text/decimal.h"
#include "platform/tick_path.h"

namespace {

ShownRecords g_shown;

}  // namespace

TICK_PATH ShownRecords& PollerShownRecords() {
    return g_shown;
}

void FillNodeList() {
    // A block of lines a message: a large host's 65535 placeholders cost one
    // copy each, not two messages each.
    constexpr unsigned kLinesPerBlock = 1024;
    std::string block;
    std::vector<std::size_t> starts;
    std::vector<const char*> texts;
    for (unsigned first = 1; first <= g_app.nodeCount; first += kLinesPerBlock) {
        // For 2500 nodes the blocks are 1 to 1024, 1025 to 2048 and 2049 to 2500.
        const unsigned last = std::min(g_app.nodeCount, first + kLinesPerBlock - 1);
        block.clear();
        starts.clear();
        for (unsigned k = first; k <= last; ++k) {
            starts.push_back(block.size());
            block += "Node ";
            AppendDecimal(block, k);
            block += ": Initializing ListBox, please standby....";
            block += '\0';
        }
        // Pointers are taken only now that block is full: growing it may move its text, which the
        // offsets in starts survive.
        texts.clear();
        for (const std::size_t at : starts) texts.push_back(block.data() + at);
        HeldMonitorCalls().appendLines(texts.data(), static_cast<unsigned>(texts.size()));
        if (last == g_app.nodeCount) break;  // first + kLinesPerBlock would wrap at the top
    }
    g_app.pollCursor = g_app.nodeCount + 1;
    ForgetShownRecords();
}

TICK_PATH void ShownRecords::Fit(unsigned nodes) {
    // The size alone is not enough: after ForgetShownRecords it is 0, which would match a count of
    // 0 with no buffer there.
    if (known.size() == nodes && records) return;
    Refit(nodes);
}

void ShownRecords::Refit(unsigned nodes) {
    records = std::make_unique_for_overwrite<unsigned char[]>(std::size_t{nodes} * kRecordSize);
    known.assign(nodes, 0);
    looks.assign(nodes, DisplayClass::NotCurrent);
}

void ForgetShownRecords() {
    g_shown.records.reset();
    g_shown.known.clear();
    g_shown.looks.clear();
    g_shown.retrying = false;
}
