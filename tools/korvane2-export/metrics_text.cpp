/*
 * Turns the follow state into Prometheus text in two steps. TakeMetricsSnapshot copies what the
 * text needs out of a FollowState, and RenderMetrics then works from that copy alone, going
 * through the small append helpers, which all add to one string. NodeHasSeries decides at
 * rendering which nodes get lines of their own, while the counts per class take in the whole
 * snapshot. AppendLastReadMetric adds the read time as a separate step, on a string the caller
 * passes in.
 */
#include "metrics_text.h"

#include "platform/dos/observed_time.h"
#include "platform/text/cp437.h"
#include "usernet/status_text.h"

namespace {

// A label value: backslash, double quote and line feed escaped.
void AppendLabel(std::string& out, const char* name, const std::string& value) {
    out += name;
    out += "=\"";
    // Going byte by byte is sound for UTF-8: the bytes of a multi-byte character are 0x80 or
    // above, so none can be mistaken for the three ASCII characters escaped here. An unescaped
    // quote would end the value early and spoil the line.
    for (char c : value) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    out += '"';
}

// Starts a metric family. The format wants this once per name, with all samples of that name
// following as one group, which is why the callers loop over the nodes once per family. The help
// goes out unescaped, so it must hold no line feed or backslash.
void Family(std::string& out, const char* name, const char* type, const char* help) {
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += ' ';
    out += type;
    out += '\n';
}

// The value is written bare, so it must already be a number as text: k 3 with "80" ends in
// {node="3"} 80.
void NodeSample(std::string& out, const char* name, unsigned k, const std::string& value) {
    out += name;
    out += "{node=\"" + std::to_string(k) + "\"} " + value + '\n';
}

// The status as a number: one series a node, which a graph can follow.
void AppendNodeStatusCodes(std::string& out, const std::vector<const NodeMetrics*>& nodes) {
    Family(out, "korvane2_node_status_code", "gauge",
           "The node's status code as the byte it is in the usernet file (80 for P).");
    for (const NodeMetrics* n : nodes) {
        NodeSample(out, "korvane2_node_status_code", n->k, std::to_string(n->code));
    }
}

// The display class: the node's own only, as 1. A 0 for each of the other
// classes would be eight series a node that say nothing the one does not.
void AppendNodeClasses(std::string& out, const std::vector<const NodeMetrics*>& nodes) {
    Family(out, "korvane2_node_class", "gauge",
           "1, with the node's display class as a label; no series for the classes it is not in.");
    for (const NodeMetrics* n : nodes) {
        out += "korvane2_node_class{node=\"" + std::to_string(n->k) + "\",";
        AppendLabel(out, "class", std::string(DisplayClassName(n->displayClass)));
        out += "} 1\n";
    }
}

// The texts, for tables and alert messages; joined on node.
void AppendNodeStatusInfo(std::string& out, const std::vector<const NodeMetrics*>& nodes) {
    Family(out, "korvane2_node_status_info", "gauge",
           "The node's status code and its text as the monitor shows it, as labels; always 1.");
    for (const NodeMetrics* n : nodes) {
        out += "korvane2_node_status_info{node=\"" + std::to_string(n->k) + "\",";
        // For status byte 0x00 this gives status="", which Prometheus treats the same as a missing
        // label.
        AppendLabel(out, "status", n->status);
        out += ',';
        AppendLabel(out, "status_text", n->statusText);
        out += "} 1\n";
    }
}

// The nodes counted per class; not_current also counts the nodes the header
// promises that have not been read yet.
void AppendNodesByClass(std::string& out, const MetricsSnapshot& s) {
    Family(out, "korvane2_nodes_by_class", "gauge",
           "Nodes in each display class, every class given (0 included); not_current counts "
           "nodes not read yet.");
    unsigned counts[kDisplayClassCount] = {};
    for (const NodeMetrics& n : s.nodes) ++counts[static_cast<int>(n.displayClass)];
    // With 10 nodes in the header and 7 in the snapshot, 3 are added here, so the classes sum to
    // korvane2_nodes. The comparison comes first because the unsigned subtraction would wrap round
    // if the snapshot held more nodes than nodeCount.
    counts[static_cast<int>(DisplayClass::NotCurrent)] +=
        s.nodeCount > s.nodes.size() ? s.nodeCount - static_cast<unsigned>(s.nodes.size()) : 0;
    for (const DisplayClassEntry& entry : kDisplayClasses) {
        const DisplayClass c = entry.displayClass;
        out += "korvane2_nodes_by_class{";
        AppendLabel(out, "class", std::string(DisplayClassName(c)));
        // Indexed by the enum's value, not by the place in the table, so the table's order sets
        // only the order of the lines.
        out += "} " + std::to_string(counts[static_cast<int>(c)]) + '\n';
    }
}

}  // namespace

bool NodeHasSeries(MetricsNodes choice, DisplayClass displayClass) {
    switch (choice) {
        case MetricsNodes::All:
            return true;
        case MetricsNodes::Busy:
            // Works by exclusion: NotCurrent counts as busy, and so would a class added later.
            return displayClass != DisplayClass::Free && displayClass != DisplayClass::Down;
        case MetricsNodes::None:
            return false;
    }
    return true;
}

// The counts member is not filled here and stays at zero until the caller sets it.
MetricsSnapshot TakeMetricsSnapshot(const FollowState& state, std::uint64_t readFailures,
                                    bool readable, MetricsNodes nodeSeries) {
    MetricsSnapshot snapshot;
    snapshot.nodeSeries = nodeSeries;
    snapshot.haveHeader = state.haveHeader;
    snapshot.nodeCount = static_cast<unsigned>(state.nodes.size());
    snapshot.readFailures = readFailures;
    snapshot.readable = readable;
    // Nodes are numbered from 1, the vector from 0.
    for (unsigned k = 1; k <= state.nodes.size(); ++k) {
        const FollowNode& node = state.nodes[k - 1];
        // Skipped nodes leave no gap in snapshot.nodes, so a node's number must be read from its
        // k, not from its index. They still count in nodeCount.
        if (!node.known) continue;
        NodeMetrics m;
        m.k = k;
        m.code = node.record.status;
        if (node.record.status != 0) {
            AppendCp437AsUtf8(
                m.status, std::string_view(reinterpret_cast<const char*>(&node.record.status), 1));
        }
        m.statusText = StatusText(node.record.status);
        m.displayClass =
            NodeDisplayClass(node.record.status, AgeSeconds(node.record.lastUpdate, node.observed),
                             state.hungAfterMinutes);
        m.mailWaiting = node.record.mailWaiting != 0;
        m.updatedEpoch = node.updatedEpoch;
        snapshot.nodes.push_back(std::move(m));
    }
    return snapshot;
}

std::string RenderMetrics(const MetricsSnapshot& s) {
    // The pointers lead into s.nodes, which must stay unchanged while the text is built.
    std::vector<const NodeMetrics*> nodes;  // the nodes with series of their own
    nodes.reserve(s.nodes.size());
    for (const NodeMetrics& n : s.nodes) {
        if (NodeHasSeries(s.nodeSeries, n.displayClass)) nodes.push_back(&n);
    }
    std::string out;
    // Only an estimate to save reallocations, 4448 bytes for 10 nodes; a longer text still fits,
    // as the string grows.
    out.reserve(2048 + nodes.size() * 240);
    Family(out, "korvane2_file_readable", "gauge",
           "1 when the latest read of the usernet file took its header and every record.");
    out += std::string("korvane2_file_readable ") + (s.readable ? "1" : "0") + '\n';
    Family(out, "korvane2_read_failures_total", "counter",
           "Reads of the usernet file that failed: missing, unreadable, invalid or short.");
    out += "korvane2_read_failures_total " + std::to_string(s.readFailures) + '\n';
    Family(out, "korvane2_calls_total", "counter",
           "Calls seen beginning on any node since the exporter started.");
    out += "korvane2_calls_total " + std::to_string(s.counts.calls) + '\n';
    Family(out, "korvane2_pages_total", "counter",
           "Pages of the sysop seen beginning since the exporter started.");
    out += "korvane2_pages_total " + std::to_string(s.counts.pages) + '\n';
    Family(out, "korvane2_pages_answered_total", "counter",
           "Pages of those that ended with the node in SysOp Chat.");
    out += "korvane2_pages_answered_total " + std::to_string(s.counts.pagesAnswered) + '\n';
    if (!s.haveHeader) return out;  // nothing read yet: no nodes to speak of

    Family(out, "korvane2_nodes", "gauge", "Nodes in the usernet file's header.");
    out += "korvane2_nodes " + std::to_string(s.nodeCount) + '\n';
    AppendNodesByClass(out, s);
    // Also taken when the choice leaves no node, so no family is announced without a sample.
    if (nodes.empty()) return out;

    AppendNodeStatusCodes(out, nodes);
    AppendNodeClasses(out, nodes);
    AppendNodeStatusInfo(out, nodes);
    Family(out, "korvane2_node_mail_waiting", "gauge",
           "1 when mail is waiting for the node's caller.");
    for (const NodeMetrics* n : nodes) {
        NodeSample(out, "korvane2_node_mail_waiting", n->k, n->mailWaiting ? "1" : "0");
    }
    // The time and not the age: the age is time() less this, and a text that
    // changed every second for every node would be written and sent anew.
    Family(out, "korvane2_node_last_update_timestamp_seconds", "gauge",
           "When the node last updated its record, as Unix time: its time of day taken as the "
           "most recent such time when the record was read.");
    for (const NodeMetrics* n : nodes) {
        // A node without a time gets no sample; a 0 would read as 1970 and give an age of decades.
        if (n->updatedEpoch) {
            NodeSample(out, "korvane2_node_last_update_timestamp_seconds", n->k,
                       std::to_string(*n->updatedEpoch));
        }
    }
    return out;
}

// Adds a complete family, so call it once per text and after a finished line. RenderMetrics puts
// no read time in its own output, so equal snapshots render to equal text until this is added.
void AppendLastReadMetric(std::string& out, std::int64_t epochSeconds) {
    Family(out, "korvane2_last_read_timestamp_seconds", "gauge",
           "When the exporter last read the usernet file, as Unix time. The text file is written "
           "again at least once a minute, so an old value means the exporter has stopped.");
    out += "korvane2_last_read_timestamp_seconds " + std::to_string(epochSeconds) + '\n';
}
