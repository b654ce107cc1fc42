#include "web/host_summary.h"

#include "platform/text/cp437.h"
#include "platform/text/json_string.h"
#include "usernet/node_record.h"
#include "usernet/status_text.h"

namespace {

std::size_t IndexOf(DisplayClass displayClass) {
    return static_cast<std::size_t>(displayClass);
}

// A text field of the record as a JSON string.
void AppendField(std::string& out, const char* field, std::size_t width) {
    std::string utf8;
    AppendCp437AsUtf8(utf8, FieldView(field, width));
    AppendJsonString(out, utf8);
}

}  // namespace

bool NeedsTheSysop(DisplayClass displayClass) {
    return displayClass == DisplayClass::NeedsSysop ||
           displayClass == DisplayClass::ActionPending ||
           displayClass == DisplayClass::ProbablyHung;
}

bool HostSummaryTracker::AfterPass(const FollowState& state, const FollowPass& pass,
                                   std::int64_t passEpoch) {
    bool changed = !json_;
    const bool readable = pass.problem == FollowProblem::None;
    if (readable != readable_ || pass.message != problem_) {
        readable_ = readable;
        problem_ = pass.message;
        changed = true;
    }
    const std::size_t count = state.nodes.size();
    if (classes_.size() != count) changed = true;
    while (classes_.size() > count) Forget(static_cast<unsigned>(classes_.size()));
    while (classes_.size() < count) {
        classes_.push_back(DisplayClass::NotCurrent);
        ++counts_[IndexOf(DisplayClass::NotCurrent)];
    }
    for (const unsigned k : pass.changed) {
        if (k >= 1 && k <= count && Take(state, k)) changed = true;
    }
    owed_ = owed_ || changed;
    const bool due =
        !json_ || (owed_ && passEpoch != madeAt_) || passEpoch - madeAt_ >= kSummaryRefreshSeconds;
    if (!due) return false;
    owed_ = false;
    madeAt_ = passEpoch;
    json_ = std::make_shared<const std::string>(Text(state, passEpoch));
    return true;
}

bool HostSummaryTracker::Take(const FollowState& state, unsigned k) {
    const FollowNode& node = state.nodes[k - 1];
    const DisplayClass now = node.known ? node.shownClass : DisplayClass::NotCurrent;
    DisplayClass& was = classes_[k - 1];
    bool shown = now != was;
    --counts_[IndexOf(was)];
    ++counts_[IndexOf(now)];
    was = now;
    const auto it = needing_.find(k);
    if (NeedsTheSysop(now)) {
        // Since the record's time of day, which the node stamps as it
        // writes the status, as long as the node stays in the class: a page
        // found going at the start dates from when it began, not from then.
        if (it == needing_.end() || it->second.displayClass != now) {
            needing_[k] = Needing{now, node.updatedEpoch.value_or(node.observed.epochSeconds)};
        }
        shown = true;  // its caller or status text may have changed
    } else if (it != needing_.end()) {
        needing_.erase(it);
        shown = true;
    }
    return shown;
}

void HostSummaryTracker::Forget(unsigned k) {
    --counts_[IndexOf(classes_[k - 1])];
    needing_.erase(k);
    classes_.pop_back();
}

std::string HostSummaryTracker::Text(const FollowState& state, std::int64_t passEpoch) const {
    std::string out = "{\"host\":";
    out.reserve(512 + needing_.size() * 128);
    AppendJsonString(out, host_);
    out += ",\"nodes\":" + std::to_string(classes_.size());
    out += ",\"classes\":{";
    for (const DisplayClassEntry& entry : kDisplayClasses) {
        if (out.back() != '{') out += ',';
        AppendJsonString(out, entry.name);
        out += ':' + std::to_string(counts_[IndexOf(entry.displayClass)]);
    }
    out += '}';
    const auto list = [&](const char* key, DisplayClass displayClass) {
        out += ",\"";
        out += key;
        out += "\":[";
        std::size_t listed = 0;
        for (const auto& [k, needing] : needing_) {
            if (needing.displayClass != displayClass) continue;
            if (listed == kSummaryListMost) break;
            const bool first = listed++ == 0;
            const NodeRecord& record = state.nodes[k - 1].record;
            out += first ? "{\"node\":" : ",{\"node\":";
            out += std::to_string(k);
            out += ",\"status_text\":";
            AppendJsonString(out, StatusText(record.status));
            out += ",\"name\":";
            AppendField(out, record.name, sizeof record.name);
            out += ",\"city\":";
            AppendField(out, record.city, sizeof record.city);
            out += ",\"since\":" + std::to_string(needing.since) + '}';
        }
        out += ']';
    };
    list("paging", DisplayClass::NeedsSysop);
    list("drop_pending", DisplayClass::ActionPending);
    list("probably_hung", DisplayClass::ProbablyHung);
    out += readable_ ? ",\"readable\":true,\"problem\":null" : ",\"readable\":false,\"problem\":";
    if (!readable_) AppendJsonString(out, problem_);
    out += ",\"last_pass\":" + std::to_string(passEpoch) + "}\n";
    return out;
}
