#include "web/node_board.h"

#include "feed/follow_node_json.h"
#include "platform/dos/observed_time.h"
#include "platform/text/json_string.h"
#include "usernet/node_text.h"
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
    hungAfterMinutes_ = state.hungAfterMinutes;
    // The message is empty exactly when the pass had no problem.
    if (pass.message != problem_ || !pass.removed.empty() || !pass.changed.empty()) ++version_;
    if (pass.message != problem_) {
        problem_ = pass.message;
        Publish(EventText("problem", ProblemData(problem_)));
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
        Publish(EventText("removed", data));
    }
    // With no page open the changes are only taken, not written out as
    // events: joining takes the same lock, so no client can come in between.
    const bool anyClient = fanout_.ClientCount() > 0;
    // Nor is the snapshot of before kept up to date: the next client gets a
    // new one.
    if (!anyClient && !pass.changed.empty()) ForgetSnapshot();
    // The pass names as changed only nodes it took, so each is known.
    for (const unsigned k : pass.changed) {
        const FollowNode& node = state.nodes[k - 1];
        if (nodes_.size() < k) nodes_.resize(k);
        nodes_[k - 1] = Entry{node.record, node.observed.rfc3339, node.updatedEpoch};
        if (!anyClient) continue;
        std::string data;
        AppendFollowNodeJson(data, k, node, state.hungAfterMinutes);
        Publish(EventText("", data));
    }
    return fanout_.DroppedCount() - droppedBefore;
}

std::string NodeBoard::NodesArray(std::int64_t nowEpoch, std::string_view before) const {
    std::string out;
    // About what a node takes: no copies as it grows, and none after.
    out.reserve(before.size() + 64 + nodes_.size() * 256);
    out += before;
    out += '[';
    const std::size_t first = out.size();
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
        if (!nodes_[i]) continue;
        const Entry& entry = *nodes_[i];
        if (out.size() > first) out += ',';
        const NodeJsonFeed feed{entry.observedAt, AgeAt(entry.updatedEpoch, nowEpoch),
                                hungAfterMinutes_};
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

void NodeBoard::Publish(std::string event) {
    const SharedEvent shared = std::make_shared<const std::string>(std::move(event));
    fanout_.Publish(shared);
    if (!snapshot_) return;
    sinceSnapshotBytes_ += shared->size();
    // A client joining on this snapshot would start too far behind.
    if (sinceSnapshotBytes_ > clientLimitBytes_ / 2) {
        ForgetSnapshot();
        return;
    }
    sinceSnapshot_.push_back(shared);
}

void NodeBoard::ForgetSnapshot() {
    snapshot_.reset();
    sinceSnapshot_.clear();
    sinceSnapshotBytes_ = 0;
}

bool NodeBoard::ReleaseUnread() {
    const std::int64_t now = ObserveNow().epochSeconds;
    std::lock_guard lock(mutex_);
    bool released = nodesText_.ReleaseUnread(now);
    // Join would build a new snapshot for a later second no client holds.
    if (snapshot_ && snapshot_.use_count() == 1 && now != snapshotSecond_) {
        ForgetSnapshot();
        released = true;
    }
    return released;
}

bool NodeBoard::KeepsUnread() const {
    std::lock_guard lock(mutex_);
    return (snapshot_ && snapshot_.use_count() == 1) || nodesText_.KeptUnread();
}

std::shared_ptr<EventStream> NodeBoard::Join() {
    const std::int64_t now = ObserveNow().epochSeconds;
    std::lock_guard lock(mutex_);
    // A new snapshot only when no client holds the last one any more (then
    // it costs no more memory than that one did), so that ages are as of now
    // where that is free; a client that never reads keeps its snapshot, and
    // everyone who joins meanwhile shares it.
    const bool heldByClients = snapshot_ && snapshot_.use_count() > 1;
    if (!snapshot_ || (now != snapshotSecond_ && !heldByClients) || now < snapshotSecond_) {
        ForgetSnapshot();
        // Built as the event it is sent as, so that the array is not copied.
        std::string text = NodesArray(now, "event: snapshot\ndata: ");
        text += "\n\n";
        if (!problem_.empty()) text += EventText("problem", ProblemData(problem_));
        snapshot_ = std::make_shared<const std::string>(std::move(text));
        snapshotSecond_ = now;
    }
    std::string head = kRetry;
    if (now > snapshotSecond_) {
        head += EventText("snapshot_age",
                          "{\"seconds\":" + std::to_string(now - snapshotSecond_) + "}");
    }
    return fanout_.Join({std::make_shared<const std::string>(std::move(head)), snapshot_},
                        sinceSnapshot_);
}
