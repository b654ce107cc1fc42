/*
 * Answers two read-only JSON routes from the call history database. Each handler checks its query
 * first and answers 400 to a bad value, then opens its own reader, so no reader is shared between
 * requests. A failure to open or read becomes a 503 with a fixed text, without the reader's error.
 */
#include "web/history_routes.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>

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
    // strtoul would take leading blanks and a sign, and turn -1 into a huge value, so the first
    // character must be a digit.
    if (text == nullptr || *text < '0' || *text > '9') return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    // The end check refuses text such as 12x, and the range check comes before the cast, so
    // nothing is cut off.
    if (errno != 0 || *end != '\0' || value < 1 || value > most) return std::nullopt;
    return static_cast<unsigned>(value);
}

// The local date a number of days before today, as YYYY-MM-DD.
std::string DaysAgo(unsigned days) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // The day may fall to zero or below; mktime carries it into the month before. On 3 March less
    // 5 days, day -2 becomes 26 February in a year without a leap day.
    local.tm_mday -= static_cast<int>(days);
    local.tm_hour = 12;  // away from a change of the clocks
    // Lets mktime work out whether summer time holds on the new date instead of keeping today's
    // setting.
    local.tm_isdst = -1;
    const std::time_t then = std::mktime(&local);
    ::localtime_r(&then, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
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
    std::string error;
    auto reader = HistoryReader::Open(path, error);
    std::vector<CallEntry> calls;
    std::vector<PageEntry> pages;
    std::vector<DownEntry> downs;
    // The first failure stops the chain, and no partial history is sent.
    if (!reader || !reader->Calls(filter, calls, error) || !reader->Pages(filter, pages, error) ||
        !reader->Downs(filter, downs, error)) {
        return Problem(503, "The call history cannot be read now.");
    }
    return Json(HistoryJson(calls, pages, downs));
}

HttpReply Daily(const std::string& path, const HttpRequest& request) {
    unsigned days = kDefaultDays;
    if (const char* text = request.query("days")) {
        const auto n = Number(text, kMostDays);
        if (!n) return Problem(400, "days: give a number from 1 to 366");
        days = *n;
    }
    HistoryFilter filter;
    // Today is one of the days, so 14 days start 13 days ago.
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
    // The test comes before the decrement, so back runs from days - 1 down to 0 and the list ends
    // with today.
    for (unsigned back = days; back-- > 0;) {
        DayEntry day;
        day.date = DaysAgo(back);
        // A merge in one pass, which relies on found being in date order, oldest first. With 3
        // days asked and only yesterday found, the first and last entries stay empty and the
        // middle one takes found[0].
        if (next < found.size() && found[next].date == day.date) day = found[next++];
        all.push_back(std::move(day));
    }
    return Json(DailyJson(all));
}

}  // namespace

std::vector<HttpRoute> HistoryRoutes(std::string databasePath) {
    // Both handlers share this one string, which lives as long as either of them does.
    auto path = std::make_shared<const std::string>(std::move(databasePath));
    return {
        {"/api/history", [path](const HttpRequest& r) { return History(*path, r); }},
        {"/api/daily", [path](const HttpRequest& r) { return Daily(*path, r); }},
    };
}
