#include "web/node_board.h"

#include "feed/node_text.h"
#include "feed/observed_time.h"
#include "web/event_text.h"

namespace {

// The age of a record as the feed gives it, from when it was observed.
std::optional<std::int64_t> AgeAt(const std::optional<std::int64_t>& updatedEpoch,
                                  std::int64_t nowEpoch) {
    if (!updatedEpoch) return std::nullopt;
    return nowEpoch > *updatedEpoch ? nowEpoch - *updatedEpoch : 0;
}

// The data of a problem event: what the last pass said was wrong, or empty.
std::string ProblemData(const std::string& message) {
    std::string data = "{\"message\":";
    AppendJsonString(data, message);
    data += '}';
    return data;
}

// The reconnect delay the page's browser is told to use when a stream ends.
constexpr const char* kRetry = "retry: 2000\n\n";

}  // namespace

std::uint64_t NodeBoard::Update(const FollowState& state, const FollowPass& pass) {
    std::lock_guard lock(mutex_);
    const std::uint64_t droppedBefore = fanout_.DroppedCount();
    // The message is empty exactly when the pass had no problem.
    if (pass.message != problem_ || !pass.removed.empty() || !pass.changed.empty()) ++version_;
    if (pass.message != problem_) {
        problem_ = pass.message;
        fanout_.Publish(EventText("problem", ProblemData(problem_)));
    }
    if (!pass.removed.empty()) {
        std::string data = "[";
        for (const unsigned k : pass.removed) {
            if (k >= 1 && k <= nodes_.size()) nodes_[k - 1].reset();
            if (data.size() > 1) data += ',';
            data += std::to_string(k);
        }
        data += ']';
        while (!nodes_.empty() && !nodes_.back()) nodes_.pop_back();
        fanout_.Publish(EventText("removed", data));
    }
    // With no page open the changes are only taken, not written out as
    // events: joining takes the same lock, so no client can come in between.
    const bool anyClient = fanout_.ClientCount() > 0;
    // The pass names as changed only nodes it took, so each is known.
    for (const unsigned k : pass.changed) {
        const FollowNode& node = state.nodes[k - 1];
        if (nodes_.size() < k) nodes_.resize(k);
        nodes_[k - 1] = Entry{node.record, node.observed.rfc3339, node.updatedEpoch};
        if (!anyClient) continue;
        std::string data;
        AppendFollowNodeJson(data, k, node);
        fanout_.Publish(EventText("", data));
    }
    return fanout_.DroppedCount() - droppedBefore;
}

std::string NodeBoard::NodesArray(std::int64_t nowEpoch) const {
    std::string out = "[";
    out.reserve(64 + nodes_.size() * 256);  // about what a node takes: no copies as it grows
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        if (!nodes_[i]) continue;
        const Entry& entry = *nodes_[i];
        if (out.size() > 1) out += ',';
        const NodeJsonFeed feed{entry.observedAt, AgeAt(entry.updatedEpoch, nowEpoch)};
        AppendNodeJson(out, static_cast<unsigned>(i + 1), entry.record, JsonLayout::OneLine, &feed);
    }
    out += ']';
    return out;
}

std::shared_ptr<const std::string> NodeBoard::NodesJson() {
    const std::int64_t now = ObserveNow().epochSeconds;
    std::lock_guard lock(mutex_);
    return nodesText_.Get(version_, now, [&] { return NodesArray(now) + '\n'; });
}

std::shared_ptr<EventStream> NodeBoard::Join() {
    const std::int64_t now = ObserveNow().epochSeconds;
    std::lock_guard lock(mutex_);
    return fanout_.Join(joinText_.Get(version_, now, [&] {
        std::string first = kRetry;
        first += EventText("snapshot", NodesArray(now));
        if (!problem_.empty()) first += EventText("problem", ProblemData(problem_));
        return first;
    }));
}
