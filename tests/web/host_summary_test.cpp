// The host's summary kept from the follow core's passes: counts per class,
// the nodes that need the sysop with since when, the file's state; a new text
// only when what it shows changed, or once the last one is a minute old.
#include "web/host_summary.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "usernet/node_record.h"

namespace {

using nlohmann::json;

constexpr std::int64_t kStart = 1'800'000'000;

// A file of count nodes, none read yet, as the follow core holds it.
FollowState FileOf(unsigned count) {
    FollowState state;
    state.haveHeader = true;
    state.nodes.resize(count);
    return state;
}

// Node k as the follow core takes a record: its status, caller and class,
// its time of day placed at updated, observed at observedAt.
void Take(FollowState& state, unsigned k, unsigned char status, const std::string& name,
          DisplayClass shown, std::int64_t updated, std::int64_t observedAt) {
    FollowNode& node = state.nodes[k - 1];
    node.known = true;
    node.record.status = status;
    StoreFieldText(node.record.name, sizeof node.record.name, name);
    node.shownClass = shown;
    node.updatedEpoch = updated;
    node.observed.epochSeconds = observedAt;
}

FollowPass Changed(std::vector<unsigned> nodes) {
    FollowPass pass;
    pass.changed = std::move(nodes);
    return pass;
}

json Summary(const HostSummaryTracker& tracker) {
    EXPECT_NE(tracker.Json(), nullptr);
    const std::string& text = *tracker.Json();
    EXPECT_EQ(text.back(), '\n');
    return json::parse(text);
}

std::vector<unsigned> Listed(const json& summary, const char* key) {
    std::vector<unsigned> nodes;
    for (const json& entry : summary[key]) nodes.push_back(entry["node"].get<unsigned>());
    return nodes;
}

TEST(HostSummary, FirstPassCountsEveryClassAndNamesTheNodesThatNeedTheSysop) {
    HostSummaryTracker tracker("bbs1");
    EXPECT_EQ(tracker.Json(), nullptr);
    FollowState state = FileOf(6);
    Take(state, 1, 'P', "EVA NOVAK", DisplayClass::NeedsSysop, kStart - 90, kStart);
    Take(state, 2, 'W', "BOB MILLER", DisplayClass::ActionPending, kStart - 5, kStart);
    Take(state, 3, 'D', "OLD CALLER", DisplayClass::ProbablyHung, kStart - 7200, kStart);
    Take(state, 4, 'A', "", DisplayClass::Free, kStart, kStart);
    Take(state, 5, 'D', "JOHN SMITH", DisplayClass::CallerOnLine, kStart, kStart);
    // Node 6 is not read yet (held under a lock): not current.
    ASSERT_TRUE(tracker.AfterPass(state, Changed({1, 2, 3, 4, 5}), kStart));
    const json summary = Summary(tracker);
    EXPECT_EQ(summary["host"], "bbs1");
    EXPECT_EQ(summary["nodes"], 6);
    const json classes = {{"needs_sysop", 1},    {"action_pending", 1}, {"sysop_busy", 0},
                          {"caller_on_line", 1}, {"free", 1},           {"down", 0},
                          {"unknown", 0},        {"not_current", 1},    {"probably_hung", 1}};
    EXPECT_EQ(summary["classes"], classes);
    EXPECT_EQ(summary["paging"], json::parse(R"([{"node":1,"status_text":"Paging SysOp",
        "name":"EVA NOVAK","city":"","since":1799999910}])"));
    EXPECT_EQ(Listed(summary, "drop_pending"), std::vector<unsigned>{2});
    EXPECT_EQ(summary["drop_pending"][0]["status_text"], "Wait/Drop to DOS");
    EXPECT_EQ(Listed(summary, "probably_hung"), std::vector<unsigned>{3});
    EXPECT_EQ(summary["probably_hung"][0]["since"], kStart - 7200);  // its last update
    EXPECT_EQ(summary["readable"], true);
    EXPECT_EQ(summary["problem"], nullptr);
    EXPECT_EQ(summary["last_pass"], kStart);
}

TEST(HostSummary, NewTextOnlyForWhatItShowsOrOnceAMinuteOld) {
    HostSummaryTracker tracker("bbs1");
    FollowState state = FileOf(3);
    Take(state, 1, 'P', "EVA NOVAK", DisplayClass::NeedsSysop, kStart - 90, kStart);
    Take(state, 2, 'D', "JOHN SMITH", DisplayClass::CallerOnLine, kStart, kStart);
    Take(state, 3, 'A', "", DisplayClass::Free, kStart, kStart);
    ASSERT_TRUE(tracker.AfterPass(state, Changed({1, 2, 3}), kStart));
    const auto first = tracker.Json();
    struct Step {
        const char* what;
        unsigned k;
        unsigned char status;
        std::string name;
        DisplayClass shown;
        std::int64_t at;
        bool newText;
        std::int64_t pagingSince;  // of node 1, or 0 when it is not paging
    };
    const std::vector<Step> steps = {
        {"a caller's new operation shows nowhere", 2, 'D', "JOHN SMITH", DisplayClass::CallerOnLine,
         kStart + 1, false, 0},
        {"no change at all", 0, 0, "", DisplayClass::Free, kStart + 2, false, 0},
        {"the paging caller's new name shows, its page goes on", 1, 'P', "EVA NOVAKOVA",
         DisplayClass::NeedsSysop, kStart + 3, true, kStart - 90},
        {"a free node gets a caller: a count moves", 3, 'E', "KIM PARK", DisplayClass::CallerOnLine,
         kStart + 4, true, kStart - 90},
        {"a page ends and another begins in that same second: owed", 3, 'P', "KIM PARK",
         DisplayClass::NeedsSysop, kStart + 4, false, 0},
        {"the next second's pass, with no change of its own, has it", 0, 0, "", DisplayClass::Free,
         kStart + 5, true, kStart - 90},
        {"58 s later, nothing", 0, 0, "", DisplayClass::Free, kStart + 63, false, 0},
        {"a minute after the last text, again", 0, 0, "", DisplayClass::Free, kStart + 65, true,
         kStart - 90},
        {"the page answered", 1, 'C', "EVA NOVAKOVA", DisplayClass::SysopBusy, kStart + 70, true,
         0},
        {"a new page dates from its own time", 1, 'P', "EVA NOVAKOVA", DisplayClass::NeedsSysop,
         kStart + 80, true, kStart + 80},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        std::vector<unsigned> changed;
        if (step.k != 0) {
            Take(state, step.k, step.status, step.name, step.shown, step.at, step.at);
            changed.push_back(step.k);
        }
        const auto before = tracker.Json();
        EXPECT_EQ(tracker.AfterPass(state, Changed(changed), step.at), step.newText);
        EXPECT_EQ(tracker.Owed(), step.newText ? false : step.k == 3);
        const json summary = Summary(tracker);
        if (!step.newText) {
            EXPECT_EQ(tracker.Json(), before);  // the very same buffer
            continue;
        }
        EXPECT_NE(tracker.Json(), before);
        EXPECT_EQ(summary["last_pass"], step.at);
        const json* one = nullptr;  // node 1's entry in the list of pages
        for (const json& entry : summary["paging"]) {
            if (entry["node"] == 1) one = &entry;
        }
        if (step.pagingSince == 0) {
            EXPECT_EQ(one, nullptr);
        } else {
            ASSERT_NE(one, nullptr);
            EXPECT_EQ((*one)["name"], "EVA NOVAKOVA");
            EXPECT_EQ((*one)["since"], step.pagingSince);
        }
    }
    EXPECT_NE(first, tracker.Json());
}

TEST(HostSummary, ProblemShrinkAndAListOfAtMostAHundred) {
    HostSummaryTracker tracker("bbs1");
    FollowState state = FileOf(300);
    std::vector<unsigned> all;
    for (unsigned k = 1; k <= 300; ++k) {
        Take(state, k, 'P', "CALLER", DisplayClass::NeedsSysop, kStart, kStart);
        all.push_back(k);
    }
    ASSERT_TRUE(tracker.AfterPass(state, Changed(all), kStart));
    json summary = Summary(tracker);
    EXPECT_EQ(summary["classes"]["needs_sysop"], 300);
    ASSERT_EQ(summary["paging"].size(), kSummaryListMost);
    EXPECT_EQ(summary["paging"].front()["node"], 1);
    EXPECT_EQ(summary["paging"].back()["node"], 100);

    // The file shrinks to 2 nodes: the rest leave the counts and the list.
    state.nodes.resize(2);
    FollowPass shrunk;
    for (unsigned k = 3; k <= 300; ++k) shrunk.removed.push_back(k);
    ASSERT_TRUE(tracker.AfterPass(state, shrunk, kStart + 1));
    summary = Summary(tracker);
    EXPECT_EQ(summary["nodes"], 2);
    EXPECT_EQ(summary["classes"]["needs_sysop"], 2);
    EXPECT_EQ(Listed(summary, "paging"), (std::vector<unsigned>{1, 2}));

    FollowPass broken;
    broken.problem = FollowProblem::CannotOpen;
    broken.message = "/srv/bbs/USERNET.DAT: No such file or directory";
    ASSERT_TRUE(tracker.AfterPass(state, broken, kStart + 2));
    summary = Summary(tracker);
    EXPECT_EQ(summary["readable"], false);
    EXPECT_EQ(summary["problem"], broken.message);
    EXPECT_FALSE(tracker.AfterPass(state, broken, kStart + 3));  // the same problem
    ASSERT_TRUE(tracker.AfterPass(state, FollowPass{}, kStart + 4));
    summary = Summary(tracker);
    EXPECT_EQ(summary["readable"], true);
    EXPECT_EQ(summary["problem"], nullptr);
    EXPECT_EQ(summary["classes"]["needs_sysop"], 2);
}

}  // namespace
