/*
 * Keeps one row per host name and works out from the rows what the list and the title show. Rows
 * are appended and never removed, so the positions in index_ stay right as rows_ grows, while
 * pointers to rows do not survive an Add. Live, Down and Summary each update their own part of a
 * row, and the sorted order and page counts are computed afresh on each call.
 */
#include "hosts/host_board.h"

#include <algorithm>

unsigned HostRow::Paging() const {
    return summary ? summary->Count(DisplayClass::NeedsSysop) : 0;
}
unsigned HostRow::DropPending() const {
    return summary ? summary->Count(DisplayClass::ActionPending) : 0;
}
unsigned HostRow::ProbablyHung() const {
    return summary ? summary->Count(DisplayClass::ProbablyHung) : 0;
}

// A live host that has sent no summary yet does not count as needing the sysop; one that is not
// live does, whatever its kept counts say.
bool HostRow::NeedsTheSysop() const {
    return !live || (summary && !summary->readable) ||
           Paging() + DropPending() + ProbablyHung() > 0;
}

// The first class in the order below with a node in it wins: 1 ActionPending and 5 CallerOnLine
// give ActionPending. Free is left when none of them has a node, so also when all counts are 0.
DisplayClass HostRow::Look() const {
    if (!Current() || !summary->readable) return DisplayClass::NotCurrent;
    // From what needs the sysop most to what needs them least.
    static constexpr DisplayClass kWorstFirst[] = {
        DisplayClass::NeedsSysop, DisplayClass::ActionPending, DisplayClass::ProbablyHung,
        DisplayClass::SysopBusy,  DisplayClass::CallerOnLine,  DisplayClass::Unknown,
        DisplayClass::NotCurrent, DisplayClass::Down,
    };
    for (const DisplayClass c : kWorstFirst) {
        if (summary->Count(c) > 0) return c;
    }
    return DisplayClass::Free;
}

HostBoard::HostBoard(const std::vector<std::string>& names) {
    for (const std::string& name : names) Add(name);
}

bool HostBoard::Add(const std::string& name, int broker) {
    if (index_.count(name) != 0) return false;
    HostRow row;
    row.name = name;
    row.broker = broker;
    // The size before the push is the new row's position.
    index_.emplace(name, rows_.size());
    rows_.push_back(std::move(row));
    return true;
}

// The pointer holds only until the next Add, which may move the rows.
HostRow* HostBoard::Row(const std::string& name) {
    const auto found = index_.find(name);
    return found == index_.end() ? nullptr : &rows_[found->second];
}

const HostRow* HostBoard::Find(const std::string& name) const {
    const auto found = index_.find(name);
    return found == index_.end() ? nullptr : &rows_[found->second];
}

bool HostBoard::Live(const std::string& name) {
    HostRow* row = Row(name);
    if (row == nullptr || row->live) return false;
    row->live = true;
    row->downWhy.clear();
    // Back to 0, which Down reads as no failure time yet.
    row->downSince = 0;
    return true;
}

// A failure at 100 with "refused" and another at 160 with a different reason return true both
// times, but downSince stays 100.
bool HostBoard::Down(const std::string& name, const std::string& why, std::int64_t now) {
    HostRow* row = Row(name);
    if (row == nullptr) return false;
    // Down since the first failure: a reconnect that fails again keeps the time.
    const bool changed = row->live || row->downWhy != why;
    if (row->live || row->downSince == 0) row->downSince = now;
    row->live = false;
    row->downWhy = why;
    return changed;
}

bool HostBoard::Summary(const std::string& name, HostSummary summary, std::int64_t now) {
    HostRow* row = Row(name);
    if (row == nullptr) return false;
    // Stored without comparing it to the one before, and without touching live.
    row->summary = std::move(summary);
    row->summaryAt = now;
    return true;
}

std::vector<const HostRow*> HostBoard::Sorted() const {
    std::vector<const HostRow*> sorted;
    for (const HostRow& row : rows_) sorted.push_back(&row);
    std::stable_sort(sorted.begin(), sorted.end(), [](const HostRow* a, const HostRow* b) {
        if (a->NeedsTheSysop() != b->NeedsTheSysop()) return a->NeedsTheSysop();
        return a->name < b->name;
    });
    return sorted;
}

unsigned HostBoard::PagesEverywhere() const {
    unsigned pages = 0;
    for (const HostRow& row : rows_) {
        if (row.Current()) pages += row.Paging();
    }
    return pages;
}

// The search starts one past `after` and reaches `after` itself last, so a host that is the only
// one with a page is found again. With A, B, C and after B, start is 2 and the order is C, A, B.
// An unknown name starts at the top, and an empty board never reaches the modulo.
std::optional<std::string> HostBoard::NextWithPage(const std::string& after) const {
    const std::vector<const HostRow*> sorted = Sorted();
    std::size_t start = 0;
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (sorted[i]->name == after) start = i + 1;
    }
    for (std::size_t n = 0; n < sorted.size(); ++n) {
        const HostRow* row = sorted[(start + n) % sorted.size()];
        if (row->Current() && row->Paging() > 0) return row->name;
    }
    return std::nullopt;
}

bool HostBoard::SetBroker(std::size_t index, const std::string& url, bool connected,
                          const std::string& why) {
    // Brokers below index that have not reported yet get default entries: no url, not connected.
    if (brokers_.size() <= index) brokers_.resize(index + 1);
    BrokerState& state = brokers_[index];
    // A reason given while connected is dropped, so it cannot count as a change.
    const std::string downWhy = connected ? "" : why;
    if (state.url == url && state.connected == connected && state.downWhy == downWhy) return false;
    state = BrokerState{url, connected, downWhy};
    return true;
}
