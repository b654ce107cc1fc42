// The hub's model of many hosts: each host's state (live, or down since when
// and why), its latest summary (kept when the host goes down, marked not
// current), the order of the host list and what needs the sysop across all.
// The terminal's host list and the hub page both show this one model.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "hosts/host_summary.h"
#include "usernet/display_class.h"

struct HostRow {
    std::string name;  // from the hosts file, or as a broker's topics name it
    int broker = -1;   // index in HostsFile::brokers of the broker it comes through; -1: none
    bool live = false;
    std::int64_t downSince = 0;  // Unix time; while not live
    std::string downWhy;         // our own short text: "refused", "wrong password or token", ...
    std::optional<HostSummary> summary;  // the latest; kept when down
    std::int64_t summaryAt = 0;          // Unix time it came

    // Whether the counts are current: live, with a summary.
    bool Current() const { return live && summary.has_value(); }
    // Nodes paging, waiting for a drop and probably hung (0 without a summary).
    unsigned Paging() const;
    unsigned DropPending() const;
    unsigned ProbablyHung() const;
    bool NeedsTheSysop() const;
    // The look of the host's line: the worst class on the host, as a node's
    // line has its class; NotCurrent while the host is down or unread.
    DisplayClass Look() const;
};

// A broker of the hosts file as the hub last saw it: with a wildcard and no
// host heard of yet, this is all there is to say why the list is empty.
struct BrokerState {
    std::string url;
    bool connected = false;
    std::string downWhy;  // once it failed, while not connected
};

class HostBoard {
  public:
    // One row per host, in the order of the hosts file until sorted.
    explicit HostBoard(const std::vector<std::string>& names);

    // A row for a host not on the board yet (one a broker has just named);
    // false when the board has it already.
    bool Add(const std::string& name, int broker = -1);
    std::size_t Size() const { return rows_.size(); }

    // What the hosts' streams tell; each returns whether the row changed.
    bool Live(const std::string& name);
    bool Down(const std::string& name, const std::string& why, std::int64_t now);
    bool Summary(const std::string& name, HostSummary summary, std::int64_t now);

    // The rows as the list shows them: hosts that need the sysop first, then
    // by name.
    std::vector<const HostRow*> Sorted() const;
    // Pages across every host that is current: the title's count.
    unsigned PagesEverywhere() const;
    // The next host after `after` (in Sorted order, wrapping) with a page;
    // none when no host has one.
    std::optional<std::string> NextWithPage(const std::string& after) const;
    const HostRow* Find(const std::string& name) const;

    // The brokers' states, by their index in HostsFile::brokers; whether it changed.
    bool SetBroker(std::size_t index, const std::string& url, bool connected,
                   const std::string& why);
    const std::vector<BrokerState>& Brokers() const { return brokers_; }

  private:
    HostRow* Row(const std::string& name);
    std::vector<HostRow> rows_;
    std::vector<BrokerState> brokers_;
    std::unordered_map<std::string, std::size_t> index_;  // by name; a broker may bring a thousand
};
