// The host's summary kept from the follow core's passes: counts per class,
// the nodes that need the sysop with since when, the file's state; a new text
// only when what it shows changed, or once the last one is a minute old. What
// needs the sysop goes at once within its budget, counts alone at most once a
// second.
#include "web/host_summary.h"

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "usernet/node_record.h"

namespace {

using nlohmann::json;

using namespace std::chrono_literals;
using Clock = HostSummaryTracker::Clock;

constexpr std::int64_t kStart = 1'800'000'000;
// The steady clock at the first pass (kStart on the wall clock).
const Clock::time_point kT0 = Clock::time_point{} + 1000h;

// A pass ms milliseconds after the first: its wall-clock second and its time.
bool PassAt(HostSummaryTracker& tracker, const FollowState& state, const FollowPass& pass,
            std::int64_t ms) {
    return tracker.AfterPass(state, pass, kStart + ms / 1000, kT0 + std::chrono::milliseconds(ms));
}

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
    ASSERT_TRUE(PassAt(tracker, state, Changed({1, 2, 3, 4, 5}), 0));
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

TEST(HostSummary, WhatNeedsTheSysopAtOnceCountsOnceASecondAndAMinuteOldAgain) {
    HostSummaryTracker tracker("bbs1");
    FollowState state = FileOf(3);
    Take(state, 1, 'P', "EVA NOVAK", DisplayClass::NeedsSysop, kStart - 90, kStart);
    Take(state, 2, 'D', "JOHN SMITH", DisplayClass::CallerOnLine, kStart, kStart);
    Take(state, 3, 'A', "", DisplayClass::Free, kStart, kStart);
    ASSERT_TRUE(PassAt(tracker, state, Changed({1, 2, 3}), 0));
    EXPECT_EQ(tracker.OwedAt(), std::nullopt);
    const auto first = tracker.Json();
    struct Step {
        const char* what;
        unsigned k;
        unsigned char status;
        std::string name;
        DisplayClass shown;
        std::int64_t ms;  // after the first pass
        bool newText;
        std::optional<std::int64_t> owedAt;  // ms after the first pass
        std::int64_t pagingSince;            // of node 1, or 0 when it is not paging
    };
    const std::vector<Step> steps = {
        {"a caller's new operation shows nowhere", 2, 'D', "JOHN SMITH", DisplayClass::CallerOnLine,
         1000, false, std::nullopt, 0},
        {"no change at all", 0, 0, "", DisplayClass::Free, 2000, false, std::nullopt, 0},
        {"the paging caller's new name shows, its page goes on", 1, 'P', "EVA NOVAKOVA",
         DisplayClass::NeedsSysop, 3000, true, std::nullopt, kStart - 90},
        {"a free node gets a caller a second after the last text: at once", 3, 'E', "KIM PARK",
         DisplayClass::CallerOnLine, 4000, true, std::nullopt, kStart - 90},
        {"a caller leaves within that second: owed to a second after it", 2, 'A', "",
         DisplayClass::Free, 4300, false, 5000, 0},
        {"a page begins in that same second: at once, the count owed with it", 3, 'P', "KIM PARK",
         DisplayClass::NeedsSysop, 4400, true, std::nullopt, kStart - 90},
        {"a caller comes right after it: owed", 2, 'D', "JOHN SMITH", DisplayClass::CallerOnLine,
         4600, false, 5400, 0},
        {"a pass before then with nothing new: still owed", 0, 0, "", DisplayClass::Free, 5000,
         false, 5400, 0},
        {"the pass at that time has it", 0, 0, "", DisplayClass::Free, 5400, true, std::nullopt,
         kStart - 90},
        {"58 s later, nothing", 0, 0, "", DisplayClass::Free, 63000, false, std::nullopt, 0},
        {"a minute after the last text, again", 0, 0, "", DisplayClass::Free, 65400, true,
         std::nullopt, kStart - 90},
        {"the page answered", 1, 'C', "EVA NOVAKOVA", DisplayClass::SysopBusy, 70000, true,
         std::nullopt, 0},
        {"a new page dates from its own time", 1, 'P', "EVA NOVAKOVA", DisplayClass::NeedsSysop,
         80000, true, std::nullopt, kStart + 80},
        {"the paging node writes its record again, its entry the same: nothing", 1, 'P',
         "EVA NOVAKOVA", DisplayClass::NeedsSysop, 80100, false, std::nullopt, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        std::vector<unsigned> changed;
        const std::int64_t second = kStart + step.ms / 1000;
        if (step.k != 0) {
            Take(state, step.k, step.status, step.name, step.shown, second, second);
            changed.push_back(step.k);
        }
        const auto before = tracker.Json();
        EXPECT_EQ(PassAt(tracker, state, Changed(changed), step.ms), step.newText);
        std::optional<Clock::time_point> owedAt;
        if (step.owedAt) owedAt = kT0 + std::chrono::milliseconds(*step.owedAt);
        EXPECT_EQ(tracker.OwedAt(), owedAt);
        const json summary = Summary(tracker);
        if (!step.newText) {
            EXPECT_EQ(tracker.Json(), before);  // the very same buffer
            continue;
        }
        EXPECT_NE(tracker.Json(), before);
        EXPECT_EQ(summary["last_pass"], second);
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

// A host whose pages come and go on every pass (a pass every 50 ms for a
// minute): the first few go at once, then one every kSummarySpacing, none
// held longer than that, and the last change is in the last text.
TEST(HostSummary, PagesOnEveryPassAreHeldToTheBudget) {
    HostSummaryTracker tracker("bbs1");
    FollowState state = FileOf(8);
    for (unsigned k = 1; k <= 8; ++k) {
        Take(state, k, 'A', "", DisplayClass::Free, kStart, kStart);
    }
    ASSERT_TRUE(PassAt(tracker, state, Changed({1, 2, 3, 4, 5, 6, 7, 8}), 0));
    unsigned texts = 1, atOnce = 0;
    std::int64_t heldSince = -1, longestHeld = 0;
    for (std::int64_t ms = 50; ms <= 60'000; ms += 50) {
        const unsigned k = static_cast<unsigned>(ms / 50 % 8) + 1;
        const bool paging = ms / 50 % 16 < 8;
        Take(state, k, paging ? 'P' : 'A', paging ? "CALLER" : "",
             paging ? DisplayClass::NeedsSysop : DisplayClass::Free, kStart, kStart);
        if (PassAt(tracker, state, Changed({k}), ms)) {
            ++texts;
            if (heldSince < 0) ++atOnce;
            longestHeld = std::max(longestHeld, heldSince < 0 ? 0 : ms - heldSince);
            heldSince = -1;
            ASSERT_EQ(tracker.OwedAt(), std::nullopt);
        } else {
            if (heldSince < 0) heldSince = ms;
            ASSERT_TRUE(tracker.OwedAt().has_value());
            EXPECT_LE(*tracker.OwedAt() - (kT0 + std::chrono::milliseconds(ms)), kSummarySpacing);
        }
    }
    EXPECT_EQ(atOnce, kSummaryBurst - 1);  // after the first pass's text
    EXPECT_EQ(texts, kSummaryBurst + 60'000 / kSummarySpacing.count());
    EXPECT_LE(longestHeld, kSummarySpacing.count());
}

TEST(HostSummary, ProblemShrinkAndAListOfAtMostAHundred) {
    HostSummaryTracker tracker("bbs1");
    FollowState state = FileOf(300);
    std::vector<unsigned> all;
    for (unsigned k = 1; k <= 300; ++k) {
        Take(state, k, 'P', "CALLER", DisplayClass::NeedsSysop, kStart, kStart);
        all.push_back(k);
    }
    ASSERT_TRUE(PassAt(tracker, state, Changed(all), 0));
    json summary = Summary(tracker);
    EXPECT_EQ(summary["classes"]["needs_sysop"], 300);
    ASSERT_EQ(summary["paging"].size(), kSummaryListMost);
    EXPECT_EQ(summary["paging"].front()["node"], 1);
    EXPECT_EQ(summary["paging"].back()["node"], 100);

    // The file shrinks to 2 nodes: the rest leave the counts and the list.
    state.nodes.resize(2);
    FollowPass shrunk;
    for (unsigned k = 3; k <= 300; ++k) shrunk.removed.push_back(k);
    ASSERT_TRUE(PassAt(tracker, state, shrunk, 1000));
    summary = Summary(tracker);
    EXPECT_EQ(summary["nodes"], 2);
    EXPECT_EQ(summary["classes"]["needs_sysop"], 2);
    EXPECT_EQ(Listed(summary, "paging"), (std::vector<unsigned>{1, 2}));

    FollowPass broken;
    broken.problem = FollowProblem::CannotOpen;
    broken.message = "/srv/bbs/USERNET.DAT: No such file or directory";
    ASSERT_TRUE(PassAt(tracker, state, broken, 2000));
    summary = Summary(tracker);
    EXPECT_EQ(summary["readable"], false);
    EXPECT_EQ(summary["problem"], broken.message);
    EXPECT_FALSE(PassAt(tracker, state, broken, 2100));       // the same problem
    ASSERT_TRUE(PassAt(tracker, state, FollowPass{}, 2200));  // at once, as it went
    summary = Summary(tracker);
    EXPECT_EQ(summary["readable"], true);
    EXPECT_EQ(summary["problem"], nullptr);
    EXPECT_EQ(summary["classes"]["needs_sysop"], 2);
}

}  // namespace
