/*
 * Fills the list with placeholder lines and holds the poller's store of shown records, which is
 * emptied whenever the lines start afresh.
 */
#include "usernet/node_lines.h"

#include <string>

#include "app/app_state.h"
#include "platform/text/decimal.h"
#include "usernet/node_list.h"

namespace {

ShownRecords g_shown;

}  // namespace

ShownRecords& PollerShownRecords() {
    return g_shown;
}

void FillNodeList() {
    for (unsigned k = 1; k <= g_app.nodeCount; ++k) {
        const std::string line =
            "Node " + FormatDecimal(k) + ": Initializing ListBox, please standby....";
        NodeListAppend(line.c_str());
    }
    // One past the last node, so the next poll wraps to node 1.
    g_app.pollCursor = g_app.nodeCount + 1;
    ForgetShownRecords();
}

void ShownRecords::Fit(unsigned nodes) {
    if (known.size() == nodes && records) return;
    // The bytes start uninitialised; the zeros in `known` mark them as not yet filled.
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
