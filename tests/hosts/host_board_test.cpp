// The hub's model: a summary as the exporter writes it read back (and text
// that is not one refused), and the host list's order, looks, page count and
// next host with a page as hosts come, page, go down and come back.
#include "hosts/host_board.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/host_summary.h"

namespace {

// A summary in the exporter's form.
std::string SummaryJson(const std::string& host, unsigned paging, unsigned hung,
                        bool readable = true) {
    std::string pages;
    for (unsigned k = 1; k <= paging; ++k) {
        pages += std::string(k == 1 ? "" : ",") + "{\"node\":" + std::to_string(k) +
                 ",\"status_text\":\"Paging SysOp\",\"name\":\"EVA NOVAK\",\"city\":\"BRNO\","
                 "\"since\":1799999000}";
    }
    return "{\"host\":\"" + host +
           "\",\"nodes\":10,\"classes\":{\"needs_sysop\":" + std::to_string(paging) +
           ",\"action_pending\":0,\"sysop_busy\":0,\"caller_on_line\":2,\"free\":" +
           std::to_string(8 - paging - hung) +
           ",\"down\":0,\"unknown\":0,\"not_current\":0,"
           "\"probably_hung\":" +
           std::to_string(hung) + "},\"paging\":[" + pages +
           "],\"drop_pending\":[],\"probably_hung\":[],\"readable\":" +
           (readable ? "true,\"problem\":null" : "false,\"problem\":\"cannot open it\"") +
           ",\"last_pass\":1800000000}\n";
}

HostSummary Parsed(const std::string& json) {
    HostSummary summary;
    std::string error;
    EXPECT_TRUE(ParseHostSummary(json, summary, error)) << error;
    return summary;
}

TEST(HostSummary, ReadsWhatTheExporterWritesAndRefusesTheRest) {
    const HostSummary s = Parsed(SummaryJson("bbs1", 2, 1));
    EXPECT_EQ(s.host, "bbs1");
    EXPECT_EQ(s.nodes, 10u);
    EXPECT_EQ(s.Count(DisplayClass::NeedsSysop), 2u);
    EXPECT_EQ(s.Count(DisplayClass::ProbablyHung), 1u);
    EXPECT_EQ(s.Callers(), 5u);  // two paging, two on line, one hung
    ASSERT_EQ(s.paging.size(), 2u);
    EXPECT_EQ(s.paging[1].node, 2u);
    EXPECT_EQ(s.paging[1].name, "EVA NOVAK");
    EXPECT_EQ(s.paging[1].since, 1799999000);
    EXPECT_TRUE(s.readable);
    EXPECT_EQ(s.lastPass, 1800000000);
    EXPECT_FALSE(Parsed(SummaryJson("bbs1", 0, 0, false)).readable);
    EXPECT_EQ(Parsed(SummaryJson("bbs1", 0, 0, false)).problem, "cannot open it");

    for (const char* text : {"", "[1,2]", "{\"host\":\"a\"}", "<html>",
                             "{\"host\":\"a\",\"nodes\":1,\"classes\":{},\"paging\":3}",
                             "{\"host\":\"a\",\"nodes\":-1,\"classes\":{}}"}) {
        HostSummary summary;
        std::string error;
        EXPECT_FALSE(ParseHostSummary(text, summary, error)) << text;
        EXPECT_FALSE(error.empty());
    }
}

TEST(HostBoard, OrdersLooksAndCountsAsHostsPageGoDownAndComeBack) {
    HostBoard board({"delta", "alpha", "charlie", "bravo"});
    const auto order = [&board] {
        std::vector<std::string> names;
        for (const HostRow* row : board.Sorted()) names.push_back(row->name);
        return names;
    };
    // Not yet heard from: each needs a look, by name.
    EXPECT_EQ(order(), (std::vector<std::string>{"alpha", "bravo", "charlie", "delta"}));
    for (const char* name : {"alpha", "bravo", "charlie", "delta"}) {
        EXPECT_TRUE(board.Live(name));
        board.Summary(name, Parsed(SummaryJson(name, 0, 0)), 100);
    }
    EXPECT_FALSE(board.Live("alpha"));  // already live: no change
    EXPECT_EQ(board.Find("alpha")->Look(), DisplayClass::CallerOnLine);
    EXPECT_EQ(board.PagesEverywhere(), 0u);
    EXPECT_EQ(board.NextWithPage(""), std::nullopt);

    // A page on charlie and a hung node on delta sort them first.
    board.Summary("charlie", Parsed(SummaryJson("charlie", 2, 0)), 101);
    board.Summary("delta", Parsed(SummaryJson("delta", 0, 1)), 101);
    EXPECT_EQ(order(), (std::vector<std::string>{"charlie", "delta", "alpha", "bravo"}));
    EXPECT_EQ(board.Find("charlie")->Look(), DisplayClass::NeedsSysop);
    EXPECT_EQ(board.Find("delta")->Look(), DisplayClass::ProbablyHung);
    EXPECT_EQ(board.PagesEverywhere(), 2u);
    EXPECT_EQ(board.NextWithPage(""), "charlie");
    EXPECT_EQ(board.NextWithPage("charlie"), "charlie");  // the only one: found again
    board.Summary("alpha", Parsed(SummaryJson("alpha", 1, 0)), 102);
    EXPECT_EQ(board.NextWithPage("alpha"), "charlie");
    EXPECT_EQ(board.NextWithPage("charlie"), "alpha");  // alpha sorts after charlie
    EXPECT_EQ(board.PagesEverywhere(), 3u);

    // Charlie goes down: its last counts stay, not current, and its pages
    // leave the title's count; down since the first failure.
    EXPECT_TRUE(board.Down("charlie", "stream ended", 200));
    EXPECT_TRUE(board.Down("charlie", "refused", 201));
    EXPECT_FALSE(board.Down("charlie", "refused", 203));
    const HostRow& charlie = *board.Find("charlie");
    EXPECT_FALSE(charlie.Current());
    EXPECT_EQ(charlie.downSince, 200);
    EXPECT_EQ(charlie.downWhy, "refused");
    EXPECT_EQ(charlie.Paging(), 2u);
    EXPECT_EQ(charlie.Look(), DisplayClass::NotCurrent);
    EXPECT_EQ(board.PagesEverywhere(), 1u);
    EXPECT_EQ(board.NextWithPage("alpha"), "alpha");
    EXPECT_EQ(order(), (std::vector<std::string>{"alpha", "charlie", "delta", "bravo"}));

    // Back: live again, and a new summary is current.
    EXPECT_TRUE(board.Live("charlie"));
    EXPECT_EQ(charlie.downSince, 0);
    board.Summary("charlie", Parsed(SummaryJson("charlie", 0, 0)), 300);
    EXPECT_EQ(order(), (std::vector<std::string>{"alpha", "delta", "bravo", "charlie"}));
    // A host whose file cannot be read needs the sysop too.
    board.Summary("bravo", Parsed(SummaryJson("bravo", 0, 0, false)), 301);
    EXPECT_EQ(order(), (std::vector<std::string>{"alpha", "bravo", "delta", "charlie"}));
    EXPECT_EQ(board.Find("bravo")->Look(), DisplayClass::NotCurrent);
}

}  // namespace
