/*
 * Answers two JSON queries over the history database at a given path. Each request checks its
 * query values first, with a 400 at the first bad one, and only then opens a HistoryReader of its
 * own, so requests share nothing but the path. The history answer pages through three lists at
 * once: the text in next is parsed into a Continuation, ReadPage moves each list on from its
 * position, and the new positions are written back as text for the following request. The daily
 * answer sets the days it read into an unbroken run of dates.
 */
#include "web/history_routes.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "history/history_json.h"
#include "history/history_reader.h"

namespace {

constexpr unsigned kDefaultLimit = 50;
constexpr unsigned kDefaultDays = 14;
constexpr unsigned kMostRows = 10'000;
constexpr unsigned kMostDays = 366;

HttpReply Json(std::string body) {
    HttpReply reply;
    reply.contentType = "application/json";
    reply.body = std::move(body);
    reply.headers.emplace_back("Cache-Control", "no-cache");
    return reply;
}

HttpReply Problem(unsigned status, std::string text) {
    HttpReply reply;
    reply.status = status;
    reply.body = std::move(text) + '\n';
    return reply;
}

// A whole number from 1 to most, or none.
std::optional<unsigned> Number(const char* text, unsigned most) {
    // strtoul would skip leading blanks and take a sign, so the first character must be a digit;
    // empty text fails here too.
    if (text == nullptr || *text < '0' || *text > '9') return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    // An overflow sets errno, and text left over stops end short of the terminator: "12x" stops at
    // the x and is refused.
    if (errno != 0 || *end != '\0' || value < 1 || value > most) return std::nullopt;
    return static_cast<unsigned>(value);
}

// The local date a number of days before today, as YYYY-MM-DD.
std::string DaysAgo(unsigned days) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // The day may go to zero or below, which mktime carries into the month before: 3 March less 5
    // days is day -2, or 26 February in a common year.
    local.tm_mday -= static_cast<int>(days);
    local.tm_hour = 12;  // away from a change of the clocks
    // Has mktime work out summer time for the date itself instead of keeping today's setting.
    local.tm_isdst = -1;
    const std::time_t then = std::mktime(&local);
    ::localtime_r(&then, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

// Where each of the three lists goes on: after a row (it was cut at the
// limit), from its start (a first request), or nowhere (it was given whole).
struct ListPosition {
    bool done = false;
    std::optional<HistoryPosition> after;
};
struct Continuation {
    ListPosition calls, pages, downs;
};

// "-" for a list given whole, or TIME_ID of the last row given.
std::optional<ListPosition> ParsePosition(const std::string& text) {
    if (text == "-") return ListPosition{true, std::nullopt};
    const auto cut = text.find('_');
    if (cut == std::string::npos || cut == 0 || cut + 1 == text.size() || text.size() > 41) {
        return std::nullopt;
    }
    HistoryPosition at;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == cut) continue;
        // A second '_' fails here, as do signs and blanks, which strtoll would accept.
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    }
    // Cleared once for both conversions, as a successful strtoll leaves errno alone.
    errno = 0;
    at.began = std::strtoll(text.substr(0, cut).c_str(), nullptr, 10);
    at.id = std::strtoll(text.substr(cut + 1).c_str(), nullptr, 10);
    if (errno != 0) return std::nullopt;
    return ListPosition{false, at};
}

// The three positions, calls, pages and down times, joined by '.'.
std::optional<Continuation> ParseContinuation(const std::string& text) {
    const auto a = text.find('.');
    // With no first dot b is missing too, so the next test covers too few dots and too many.
    // "1700000000_42.-.-" goes on after call 42 and leaves out pages and down times.
    const auto b = a == std::string::npos ? a : text.find('.', a + 1);
    if (b == std::string::npos || text.find('.', b + 1) != std::string::npos) return std::nullopt;
    const auto calls = ParsePosition(text.substr(0, a));
    const auto pages = ParsePosition(text.substr(a + 1, b - a - 1));
    const auto downs = ParsePosition(text.substr(b + 1));
    if (!calls || !pages || !downs) return std::nullopt;
    return Continuation{*calls, *pages, *downs};
}

std::string PositionText(const ListPosition& p) {
    if (p.done || !p.after) return "-";
    return std::to_string(p.after->began) + "_" + std::to_string(p.after->id);
}

// None once every list has been given whole.
std::optional<std::string> ContinuationText(const Continuation& c) {
    if (c.calls.done && c.pages.done && c.downs.done) return std::nullopt;
    return PositionText(c.calls) + "." + PositionText(c.pages) + "." + PositionText(c.downs);
}

// One name for a row's time, which CallEntry keeps as started, so that ReadPage can build a
// position from each of the three types.
std::int64_t BeganOf(const CallEntry& c) {
    return c.started;
}
std::int64_t BeganOf(const PageEntry& p) {
    return p.began;
}
std::int64_t BeganOf(const DownEntry& d) {
    return d.began;
}

// Up to the limit from where the list goes on, and where it goes on next: one
// row more than the limit is read to know whether any is left.
template <typename Entry>
bool ReadPage(HistoryReader& reader, HistoryFilter filter, const ListPosition& from,
              std::vector<Entry>& out, ListPosition& next) {
    // Holds unless a row is found beyond the limit; a list already done stays so, with out left
    // empty.
    next.done = true;
    if (from.done) return true;
    filter.before = from.after;
    const std::size_t limit = filter.limit;
    // With a limit of 50, 51 rows are asked for. If 51 come, the last is dropped and the 50th
    // becomes the position to go on from; 50 or fewer end the list. filter is a copy, so the next
    // list starts from the caller's limit again.
    filter.limit = limit + 1;
    std::string error;
    bool read;
    if constexpr (std::is_same_v<Entry, CallEntry>) {
        read = reader.Calls(filter, out, error);
    } else if constexpr (std::is_same_v<Entry, PageEntry>) {
        read = reader.Pages(filter, out, error);
    } else {
        read = reader.Downs(filter, out, error);
    }
    if (!read) return false;
    if (out.size() > limit) {
        out.resize(limit);
        next.done = false;
        next.after = HistoryPosition{BeganOf(out.back()), out.back().id};
    }
    return true;
}

HttpReply History(const std::string& path, const HttpRequest& request) {
    HistoryFilter filter;
    filter.limit = kDefaultLimit;
    if (const char* since = request.query("since")) {
        filter.since = LocalDateStart(since);
        if (!filter.since) return Problem(400, "since: give a date YYYY-MM-DD");
    }
    if (const char* node = request.query("node")) {
        const auto k = Number(node, 65535);
        if (!k) return Problem(400, "node: give a node number");
        filter.node = *k;
    }
    if (const char* limit = request.query("limit")) {
        const auto n = Number(limit, kMostRows);
        if (!n) return Problem(400, "limit: give a number from 1 to 10000");
        filter.limit = *n;
    }
    Continuation from;
    if (const char* next = request.query("next")) {
        const auto parsed = ParseContinuation(next);
        if (!parsed) return Problem(400, "next: give the next of an earlier answer");
        from = *parsed;
    }
    std::string error;
    auto reader = HistoryReader::Open(path, error);
    std::vector<CallEntry> calls;
    std::vector<PageEntry> pages;
    std::vector<DownEntry> downs;
    Continuation next;
    // Stops at the first failure, the null reader being tested before it is used. The reason in
    // error stays here: the client gets one fixed text.
    if (!reader || !ReadPage(*reader, filter, from.calls, calls, next.calls) ||
        !ReadPage(*reader, filter, from.pages, pages, next.pages) ||
        !ReadPage(*reader, filter, from.downs, downs, next.downs)) {
        return Problem(503, "The call history cannot be read now.");
    }
    return Json(HistoryPageJson(calls, pages, downs, ContinuationText(next)));
}

HttpReply Daily(const std::string& path, const HttpRequest& request) {
    unsigned days = kDefaultDays;
    if (const char* text = request.query("days")) {
        const auto n = Number(text, kMostDays);
        if (!n) return Problem(400, "days: give a number from 1 to 366");
        days = *n;
    }
    HistoryFilter filter;
    // Today is one of the days: 14 starts 13 days back. days is at least 1, so the subtraction
    // cannot wrap.
    filter.since = LocalDateStart(DaysAgo(days - 1));
    std::string error;
    auto reader = HistoryReader::Open(path, error);
    std::vector<DayEntry> found;
    if (!reader || !reader->Daily(filter, found, error)) {
        return Problem(503, "The call history cannot be read now.");
    }
    // Every day of the span, the quiet ones with zeros, so a chart needs no
    // calendar of its own.
    std::vector<DayEntry> all;
    std::size_t next = 0;
    // The test comes before the decrement, so 3 days give back as 2, 1, 0: oldest first and today
    // last.
    for (unsigned back = days; back-- > 0;) {
        DayEntry day;
        day.date = DaysAgo(back);
        // Both runs are walked once together, so found must be oldest first too: next moves on
        // only when its date matches.
        if (next < found.size() && found[next].date == day.date) day = found[next++];
        all.push_back(std::move(day));
    }
    return Json(DailyJson(all));
}

}  // namespace

std::vector<HttpRoute> HistoryRoutes(std::string databasePath) {
    // Both handlers hold the one string, which lives until the last copy of either is gone.
    auto path = std::make_shared<const std::string>(std::move(databasePath));
    return {
        {"/api/history", [path](const HttpRequest& r) { return History(*path, r); }},
        {"/api/daily", [path](const HttpRequest& r) { return Daily(*path, r); }},
    };
}
