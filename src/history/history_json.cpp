/*
 * Writes call history rows as JSON text by appending to a string, with no tree built first. Key
 * writes a member's separator and name, the value helpers call it, and Array wraps a list around a
 * function that writes one entry. A bool passed by reference remembers whether the object has a
 * member yet, so each object needs its own flag that starts true. The functions that return a
 * whole document end it with a newline; the entry functions do not.
 */
#include "history/history_json.h"

#include <cstdio>
#include <ctime>

#include "platform/text/json_string.h"

namespace {

// The comma goes before a member and not after it, so the last one needs no special care. The
// caller must append a value next.
void Key(std::string& out, const char* key, bool& first) {
    out += first ? "" : ",";
    first = false;
    AppendJsonString(out, key);
    out += ':';
}

void Text(std::string& out, const char* key, const std::string& value, bool& first) {
    Key(out, key, first);
    AppendJsonString(out, value);
}

void Number(std::string& out, const char* key, std::int64_t value, bool& first) {
    Key(out, key, first);
    out += std::to_string(value);
}

void Time(std::string& out, const char* key, const std::optional<std::int64_t>& t, bool& first) {
    Key(out, key, first);
    if (t) {
        AppendJsonString(out, LocalRfc3339(*t));
    } else {
        out += "null";
    }
}

// The flag first belongs to the enclosing object; the entries have firstEntry for their own
// commas. append writes one entry without a separator, and an empty list gives [].
template <typename Entries, typename Append>
void Array(std::string& out, const char* key, const Entries& entries, bool& first, Append append) {
    Key(out, key, first);
    out += '[';
    bool firstEntry = true;
    for (const auto& entry : entries) {
        if (!firstEntry) out += ',';
        firstEntry = false;
        append(out, entry);
    }
    out += ']';
}

// Leaves first false, so a caller can add further members after the lists.
void Lists(std::string& out, const std::vector<CallEntry>& calls,
           const std::vector<PageEntry>& pages, const std::vector<DownEntry>& downs, bool& first) {
    Array(out, "calls", calls, first, AppendCallJson);
    Array(out, "pages", pages, first, AppendPageJson);
    Array(out, "down_times", downs, first, AppendDownJson);
}

}  // namespace

std::string LocalRfc3339(std::int64_t t) {
    const auto seconds = static_cast<std::time_t>(t);
    std::tm local{};
    // A time that can't be converted gives an empty string.
    if (::localtime_r(&seconds, &local) == nullptr) return {};
    // The offset is in whole minutes east of UTC. The sign is split off because dividing a
    // negative number would put a minus into both parts: -12600 seconds is -210 minutes, written
    // as -03:30.
    const int east = static_cast<int>(local.tm_gmtoff / 60);
    // The remainder keeps the offset below a day, so its hours fit two digits.
    const unsigned offset = static_cast<unsigned>(east < 0 ? -east : east) % (24 * 60);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02u:%02u",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, east < 0 ? '-' : '+', offset / 60, offset % 60);
    return text;
}

void AppendCallJson(std::string& out, const CallEntry& c) {
    out += '{';
    bool f = true;
    Number(out, "node", c.node, f);
    Text(out, "name", c.name, f);
    Text(out, "city", c.city, f);
    Text(out, "first_operation", c.firstOperation, f);
    Text(out, "last_operation", c.lastOperation, f);
    Time(out, "start", c.started, f);
    Time(out, "end", c.ended, f);
    // A call still open is measured up to its last sight: started at 1000 and last seen at 1600
    // gives 600, beside a null end.
    Number(out, "duration_seconds", c.ended.value_or(c.lastSeen) - c.started, f);
    out += '}';
}

void AppendPageJson(std::string& out, const PageEntry& p) {
    out += '{';
    bool f = true;
    Number(out, "node", p.node, f);
    Text(out, "caller", p.caller, f);
    Time(out, "began", p.began, f);
    Time(out, "end", p.ended, f);
    Key(out, "outcome", f);
    // The outcome is null while the page has none, and also when the stored word was not a known
    // one.
    if (p.outcome) {
        AppendJsonString(out, PageOutcomeName(*p.outcome));
    } else {
        out += "null";
    }
    out += '}';
}

void AppendDownJson(std::string& out, const DownEntry& d) {
    out += '{';
    bool f = true;
    Number(out, "node", d.node, f);
    Text(out, "kind", DownKindName(d.kind), f);
    Time(out, "began", d.began, f);
    Time(out, "end", d.ended, f);
    out += '}';
}

std::string HistoryJson(const std::vector<CallEntry>& calls, const std::vector<PageEntry>& pages,
                        const std::vector<DownEntry>& downs) {
    std::string out = "{";
    bool first = true;
    Lists(out, calls, pages, downs, first);
    out += "}\n";
    return out;
}

std::string HistoryPageJson(const std::vector<CallEntry>& calls,
                            const std::vector<PageEntry>& pages,
                            const std::vector<DownEntry>& downs,
                            const std::optional<std::string>& next) {
    std::string out = "{";
    bool first = true;
    Lists(out, calls, pages, downs, first);
    // Lists has already written members, so this key gets its comma.
    Key(out, "next", first);
    if (next) {
        AppendJsonString(out, *next);
    } else {
        out += "null";
    }
    out += "}\n";
    return out;
}

std::string DailyJson(const std::vector<DayEntry>& days) {
    std::string out = "{";
    bool first = true;
    // The days are written in the order given; nothing is sorted here.
    Array(out, "days", days, first, [](std::string& o, const DayEntry& d) {
        o += '{';
        bool f = true;
        Text(o, "date", d.date, f);
        Number(o, "calls", d.calls, f);
        Number(o, "callers", d.callers, f);
        // Rounds to the nearest minute: 89 seconds gives 119 / 60 = 1, and 90 gives 120 / 60 = 2.
        Number(o, "minutes_on", (d.secondsOn + 30) / 60, f);
        Number(o, "pages", d.pages, f);
        Number(o, "pages_answered", d.answered, f);
        o += '}';
    });
    out += "}\n";
    return out;
}
