/*
 * Builds the JSON text by appending to one string, with no tree in between. The field helpers
 * share a flag that tells whether the enclosing object already has a field, which decides the
 * comma. Array writes a list of objects and gives its callback a fresh flag for each entry, so
 * nested objects don't disturb the outer one. The two public functions supply the field names and
 * end their object with a newline.
 */
#include "history/history_json.h"

#include <cstdio>
#include <ctime>

#include "feed/node_text.h"

namespace {

// Leaves the text just after the colon, so the caller must append exactly one value next.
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

// A plain time converts to the optional, so starts and ends share this helper. A time that
// LocalRfc3339 cannot convert comes out as an empty string, not as null.
void Time(std::string& out, const char* key, const std::optional<std::int64_t>& t, bool& first) {
    Key(out, key, first);
    if (t) {
        AppendJsonString(out, LocalRfc3339(*t));
    } else {
        out += "null";
    }
}

template <typename Entries, typename Each>
void Array(std::string& out, const char* key, const Entries& entries, bool& first, Each each) {
    Key(out, key, first);
    out += '[';
    bool firstEntry = true;
    for (const auto& entry : entries) {
        out += firstEntry ? "{" : ",{";
        firstEntry = false;
        bool firstField = true;
        each(entry, firstField);
        out += '}';
    }
    out += ']';
}

}  // namespace

std::string LocalRfc3339(std::int64_t t) {
    const auto seconds = static_cast<std::time_t>(t);
    std::tm local{};
    if (::localtime_r(&seconds, &local) == nullptr) return {};
    // Minutes east of UTC: 3600 seconds give 60, printed +01:00, and -12600 give -210, printed
    // -03:30. The sign is printed apart because the offset below is made positive.
    const int east = static_cast<int>(local.tm_gmtoff / 60);
    const unsigned offset = static_cast<unsigned>(east < 0 ? -east : east) % (24 * 60);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02u:%02u",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, east < 0 ? '-' : '+', offset / 60, offset % 60);
    return text;
}

std::string HistoryJson(const std::vector<CallEntry>& calls, const std::vector<PageEntry>& pages,
                        const std::vector<DownEntry>& downs) {
    std::string out = "{";
    bool first = true;
    Array(out, "calls", calls, first, [&out](const CallEntry& c, bool& f) {
        Number(out, "node", c.node, f);
        Text(out, "name", c.name, f);
        Text(out, "city", c.city, f);
        Text(out, "first_operation", c.firstOperation, f);
        Text(out, "last_operation", c.lastOperation, f);
        Time(out, "start", c.started, f);
        Time(out, "end", c.ended, f);
        // An open call counts up to its last sight: started at 1000 and last seen at 1600, it has
        // 600 seconds and a null end.
        Number(out, "duration_seconds", c.ended.value_or(c.lastSeen) - c.started, f);
    });
    Array(out, "pages", pages, first, [&out](const PageEntry& p, bool& f) {
        Number(out, "node", p.node, f);
        Text(out, "caller", p.caller, f);
        Time(out, "began", p.began, f);
        Time(out, "end", p.ended, f);
        Key(out, "outcome", f);
        // Null when the entry has no outcome.
        if (p.outcome) {
            AppendJsonString(out, PageOutcomeName(*p.outcome));
        } else {
            out += "null";
        }
    });
    Array(out, "down_times", downs, first, [&out](const DownEntry& d, bool& f) {
        Number(out, "node", d.node, f);
        Text(out, "kind", DownKindName(d.kind), f);
        Time(out, "began", d.began, f);
        Time(out, "end", d.ended, f);
    });
    out += "}\n";
    return out;
}

std::string DailyJson(const std::vector<DayEntry>& days) {
    std::string out = "{";
    bool first = true;
    Array(out, "days", days, first, [&out](const DayEntry& d, bool& f) {
        Text(out, "date", d.date, f);
        Number(out, "calls", d.calls, f);
        Number(out, "callers", d.callers, f);
        // Rounded to the nearest minute: 89 seconds give 1, 90 give 2.
        Number(out, "minutes_on", (d.secondsOn + 30) / 60, f);
        Number(out, "pages", d.pages, f);
        Number(out, "pages_answered", d.answered, f);
    });
    out += "}\n";
    return out;
}
