/*
 * Turns a run of passes over the nodes into a JSON text made only when one is due. AfterPass
 * brings classes_, counts_ and needing_ up to date through Take and Forget, which say how weighty
 * each change was; the heaviest marks a summary as owed, and the pace then decides whether it goes
 * now or waits for a later pass. The three must move together: each entry of classes_ is counted
 * once in counts_, and Text relies on needing_ naming only nodes that still exist.
 */
#include "web/host_summary.h"

#include <algorithm>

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
    // The record's bytes are CP437 and JSON takes UTF-8, so they are converted before quoting.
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
                                   std::int64_t passEpoch, Clock::time_point at) {
    Change change = json_ ? Change::None : Change::Sysop;
    // Works by the order of the enumerators: None, Counts, Sysop, each outweighing the one before.
    const auto note = [&change](Change c) { change = std::max(change, c); };
    const bool readable = pass.problem == FollowProblem::None;
    if (readable != readable_ || pass.message != problem_) {
        readable_ = readable;
        problem_ = pass.message;
        note(Change::Sysop);
    }
    const std::size_t count = state.nodes.size();
    if (classes_.size() != count) note(Change::Counts);
    while (classes_.size() > count) note(Forget(static_cast<unsigned>(classes_.size())));
    // New nodes are counted as NotCurrent first, since Take subtracts the old class before it adds
    // the new one.
    while (classes_.size() < count) {
        classes_.push_back(DisplayClass::NotCurrent);
        ++counts_[IndexOf(DisplayClass::NotCurrent)];
    }
    for (const unsigned k : pass.changed) {
        if (k >= 1 && k <= count) note(Take(state, k));
    }
    // What is owed outlasts the pass. Text is made from the current state, so one summary settles
    // both flags.
    sysopOwed_ = sysopOwed_ || change == Change::Sysop;
    countsOwed_ = countsOwed_ || change == Change::Counts;
    const bool due = !json_ || (sysopOwed_ && at >= BudgetAt()) ||
                     (countsOwed_ && at >= sentAt_ + kSummaryCountsGap) ||
                     passEpoch - madeAt_ >= kSummaryRefreshSeconds;
    if (!due) return false;
    sysopOwed_ = countsOwed_ = false;
    madeAt_ = passEpoch;
    sentAt_ = at;
    // A refresh or a change of counts spends from the budget too. Quiet time is not saved up
    // beyond the burst, as the sum starts from at when spentTo_ lies behind it.
    spentTo_ = std::max(spentTo_, at) + kSummarySpacing;
    json_ = std::make_shared<const std::string>(Text(state, passEpoch));
    return true;
}

HostSummaryTracker::Clock::time_point HostSummaryTracker::BudgetAt() const {
    // From rest at time T, four summaries move spentTo_ to T + 2000 ms; less 3 * 500 ms, the fifth
    // may go at T + 500 ms.
    return spentTo_ - (kSummaryBurst - 1) * kSummarySpacing;
}

std::optional<HostSummaryTracker::Clock::time_point> HostSummaryTracker::OwedAt() const {
    std::optional<Clock::time_point> at;
    if (sysopOwed_) at = BudgetAt();
    if (countsOwed_) {
        // The latest possible time stands in for an empty at, so min gives the counts' own time;
        // when both are owed the earlier wins.
        at = std::min(at.value_or(Clock::time_point::max()), sentAt_ + kSummaryCountsGap);
    }
    return at;
}

HostSummaryTracker::Change HostSummaryTracker::Take(const FollowState& state, unsigned k) {
    const FollowNode& node = state.nodes[k - 1];
    const DisplayClass now = node.known ? node.shownClass : DisplayClass::NotCurrent;
    DisplayClass& was = classes_[k - 1];
    const Change counted = now != was ? Change::Counts : Change::None;
    // Done even when the class is the same, where the two steps cancel out.
    --counts_[IndexOf(was)];
    ++counts_[IndexOf(now)];
    was = now;
    const auto it = needing_.find(k);
    if (!NeedsTheSysop(now)) {
        if (it == needing_.end()) return counted;
        needing_.erase(it);
        return Change::Sysop;
    }
    const NodeRecord& record = node.record;
    std::string name = FieldText(record.name, sizeof record.name);
    std::string city = FieldText(record.city, sizeof record.city);
    if (it == needing_.end() || it->second.displayClass != now) {
        // Since the record's time of day, which the node stamps as it
        // writes the status, as long as the node stays in the class: a page
        // found going at the start dates from when it began, not from then.
        needing_[k] = Needing{now, node.updatedEpoch.value_or(node.observed.epochSeconds),
                              record.status, std::move(name), std::move(city)};
        return Change::Sysop;
    }
    // Only what its entry shows: a node that writes its record while it
    // pages (its time, its operation) changes nothing there.
    Needing& entry = it->second;
    if (entry.status == record.status && entry.name == name && entry.city == city) return counted;
    entry.status = record.status;
    entry.name = std::move(name);
    entry.city = std::move(city);
    return Change::Sysop;
}

// Takes only the highest node, as the class is popped off the end; AfterPass passes the size of
// classes_ for k.
HostSummaryTracker::Change HostSummaryTracker::Forget(unsigned k) {
    --counts_[IndexOf(classes_[k - 1])];
    classes_.pop_back();
    return needing_.erase(k) != 0 ? Change::Sysop : Change::Counts;
}

std::string HostSummaryTracker::Text(const FollowState& state, std::int64_t passEpoch) const {
    std::string out = "{\"host\":";
    out.reserve(512 + needing_.size() * 128);
    AppendJsonString(out, host_);
    out += ",\"nodes\":" + std::to_string(classes_.size());
    out += ",\"classes\":{";
    for (const DisplayClassEntry& entry : kDisplayClasses) {
        // An open brace at the end means no class has been written yet, so no comma is due.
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
            // In range because Forget takes a vanished node out of needing_ as well.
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
