// The hub page's JSON of many hosts: the rows in the host list's order with
// state, counts, look and each host's own link, and no login of any host in
// it whatever the hosts file names.
#include "web/hosts_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "hosts/host_summary.h"

namespace {

// Builds a readable or unreadable host of six nodes. Two are always on line and the free ones make
// up the rest, so with one paging the counts are 1 + 2 + 3 = 6. Keep paging at 4 or below, as 4 -
// paging is unsigned and would wrap round.
HostSummary Summary(unsigned paging, bool readable) {
    HostSummary summary;
    summary.nodes = 6;
    summary.classes[static_cast<std::size_t>(DisplayClass::NeedsSysop)] = paging;
    summary.classes[static_cast<std::size_t>(DisplayClass::CallerOnLine)] = 2;
    summary.classes[static_cast<std::size_t>(DisplayClass::Free)] = 4 - paging;
    // The list gets as many entries as the class count says, numbered from 1, so the two agree.
    for (unsigned k = 1; k <= paging; ++k) {
        summary.paging.push_back({k, "Paging SysOp", "EVA NOVAK", "BRNO", 1799999000});
    }
    summary.readable = readable;
    if (!readable) summary.problem = "cannot open it";
    return summary;
}

// The order here is the reverse of the rows expected below, so a link taken by position instead of
// by name would land on the wrong host. Only the address of "paged" already ends in a slash, yet
// each expected link ends in exactly one.
std::vector<ExporterHost> Hosts() {
    std::vector<ExporterHost> hosts(4);
    hosts[0] = {"quiet", "http://127.0.1.1:9810", "quiet.token", "", "", "", 2};
    hosts[1] = {"paged", "https://bbs.example:9810/", "", "kestrel", "paged.password", "ca.pem", 4};
    hosts[2] = {"gone", "http://127.0.1.3:9810", "", "", "", "", 6};
    hosts[3] = {"blind", "http://127.0.1.4:9810", "", "", "", "", 8};
    return hosts;
}

TEST(HostsJson, RowsInTheListsOrderWithStateCountsLookAndLink) {
    HostBoard board({"quiet", "paged", "gone", "blind"});
    // "gone" is left out, so it has neither a live mark nor a summary when it goes down.
    for (const char* name : {"quiet", "paged", "blind"}) board.Live(name);
    // Each report has a time of its own, so a row showing another host's time would fail.
    board.Summary("quiet", Summary(0, true), 1800000000);
    board.Summary("paged", Summary(1, true), 1800000010);
    board.Summary("blind", Summary(0, false), 1800000020);
    board.Down("gone", "refused", 1800000030);
    const nlohmann::json json = nlohmann::json::parse(HostsJson(board, Hosts(), 1800000040));

    EXPECT_EQ(json["now"], 1800000040);
    EXPECT_EQ(json["pages"], 1);
    struct Row {
        const char* name;
        bool live;
        const char* look;
        const char* link;
    };
    // Those that need the sysop first (a page, an unreadable file, a host
    // down), then by name.
    const Row rows[] = {
        {"blind", true, "not_current", "http://127.0.1.4:9810/"},
        {"gone", false, "not_current", "http://127.0.1.3:9810/"},
        {"paged", true, "needs_sysop", "https://bbs.example:9810/"},
        {"quiet", true, "caller_on_line", "http://127.0.1.1:9810/"},
    };
    // Stops the test on a wrong count, since indexing a const JSON array past its end is
    // undefined.
    ASSERT_EQ(json["hosts"].size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const nlohmann::json& host = json["hosts"][i];
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(host["name"], rows[i].name);
        EXPECT_EQ(host["live"], rows[i].live);
        EXPECT_EQ(host["look"], rows[i].look);
        EXPECT_EQ(host["link"], rows[i].link);
    }
    const nlohmann::json& gone = json["hosts"][1];
    EXPECT_EQ(gone["down_since"], 1800000030);
    EXPECT_EQ(gone["down_why"], "refused");
    // Asked with contains, because operator[] on a const object must not be given a key that is
    // absent.
    EXPECT_FALSE(gone.contains("nodes"));  // never heard from: no counts to show

    const nlohmann::json& paged = json["hosts"][2];
    EXPECT_EQ(paged["nodes"], 6);
    EXPECT_EQ(paged["callers"], 3);  // two on line and the one paging
    EXPECT_EQ(paged["paging"], 1);
    EXPECT_EQ(paged["drop_pending"], 0);
    EXPECT_EQ(paged["probably_hung"], 0);
    EXPECT_EQ(paged["summary_at"], 1800000010);
    EXPECT_EQ(paged["paging_nodes"][0]["name"], "EVA NOVAK");
    EXPECT_EQ(json["hosts"][0]["problem"], "cannot open it");
}

// No host has reported here, so the text comes from the names and the hosts' settings alone, which
// is where the logins are.
TEST(HostsJson, NamesNoLoginNorTheFilesThatHoldOne) {
    HostBoard board({"quiet", "paged", "gone", "blind"});
    const std::string text = HostsJson(board, Hosts(), 1800000000);
    // The bare words also catch key names: a new JSON key with "user" or "token" anywhere in it
    // fails this test.
    for (const char* secret :
         {"quiet.token", "paged.password", "kestrel", "ca.pem", "token", "password", "user"}) {
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    }
}

}  // namespace
