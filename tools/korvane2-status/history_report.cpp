/*
 * Prints the stored call history as text or JSON. PrintHistory opens the reader, collects the rows
 * of the chosen view, renders them into one string and writes that out last, so a failed query
 * leaves no half report on the output. The text form is put together from one section per kind of
 * entry, and these sections share the same helpers for times and durations.
 */
#include "history_report.h"

#include <cstdio>
#include <ctime>

#include "history/history_json.h"
#include "platform/dos/full_io.h"
#include "status_report.h"

namespace {

std::string LocalText(std::int64_t t) {
    const auto seconds = static_cast<std::time_t>(t);
    std::tm local{};
    // localtime_r gives null for a time whose year does not fit a tm; the row is still printed,
    // with a question mark for its time.
    if (::localtime_r(&seconds, &local) == nullptr) return "?";
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// Shows at most two units: 59 gives 59s, 125 gives 2m 05s, and 3725 gives 1h 02m with the odd
// seconds dropped. Hours are not folded into days, so 90000 gives 25h 00m. An end before its
// beginning, as after a clock was set back, counts as 0s.
std::string Span(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    char text[40];
    if (seconds < 60) {
        std::snprintf(text, sizeof text, "%llds", static_cast<long long>(seconds));
    } else if (seconds < 3600) {
        std::snprintf(text, sizeof text, "%lldm %02llds", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    } else {
        std::snprintf(text, sizeof text, "%lldh %02lldm", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60));
    }
    return text;
}

// An entry without an end has no length yet, so it is told as going on and not measured against
// the present time.
std::string Ended(const std::optional<std::int64_t>& ended, std::int64_t began) {
    return ended ? Span(*ended - began) : "going on";
}

std::string CallLines(const std::vector<CallEntry>& calls) {
    std::string out = "Calls\n";
    if (calls.empty()) out += "  none\n";
    for (const CallEntry& c : calls) {
        out += "  " + LocalText(c.started) + "  Node " + std::to_string(c.node) + "  " +
               (c.name.empty() ? "(no name)" : c.name);
        if (!c.city.empty()) out += ", " + c.city;
        out += "  " + Ended(c.ended, c.started);
        if (!c.firstOperation.empty()) {
            out += "  " + c.firstOperation;
            // A caller who stayed with one operation gets it once; otherwise the first and last
            // are joined by two dots.
            if (c.lastOperation != c.firstOperation) out += " .. " + c.lastOperation;
        }
        out += '\n';
    }
    return out;
}

std::string PageLines(const std::vector<PageEntry>& pages) {
    std::string out = "Pages\n";
    if (pages.empty()) out += "  none\n";
    for (const PageEntry& p : pages) {
        out += "  " + LocalText(p.began) + "  Node " + std::to_string(p.node) + "  " +
               (p.caller.empty() ? "(no name)" : p.caller) + "  ";
        // Both values are dereferenced in the other branch, so a page lacking either one is shown
        // as still paging.
        if (!p.ended || !p.outcome) {
            out += "still paging";
        } else {
            out += std::string(*p.outcome == PageOutcome::Answered ? "answered" : "given up") +
                   " after " + Span(*p.ended - p.began);
        }
        out += '\n';
    }
    return out;
}

std::string DownLines(const std::vector<DownEntry>& downs) {
    std::string out = "Down times\n";
    if (downs.empty()) out += "  none\n";
    for (const DownEntry& d : downs) {
        out += "  " + LocalText(d.began) + "  Node " + std::to_string(d.node) + "  " +
               DownKindName(d.kind) + "  " + Ended(d.ended, d.began) + '\n';
    }
    return out;
}

std::string DayLines(const std::vector<DayEntry>& days) {
    std::string out = "Date        Calls  Callers  Minutes  Pages  Answered\n";
    char line[128];
    for (const DayEntry& d : days) {
        // The widths line up with the heading and are minimums, so a larger number shifts its row
        // but is not cut. Time on is rounded to the nearest minute: 89 s gives 1 and 90 s gives 2.
        std::snprintf(line, sizeof line, "%-10s  %5lld  %7lld  %7lld  %5lld  %8lld\n",
                      d.date.c_str(), static_cast<long long>(d.calls),
                      static_cast<long long>(d.callers),
                      static_cast<long long>((d.secondsOn + 30) / 60),
                      static_cast<long long>(d.pages), static_cast<long long>(d.answered));
        out += line;
    }
    return out;
}

}  // namespace

int PrintHistory(const std::string& path, const HistoryFilter& filter, HistoryView view, bool json,
                 int outFd, std::string& error) {
    auto reader = HistoryReader::Open(path, error);
    if (!reader) return kExitFailure;
    std::string text;
    if (view == HistoryView::Daily) {
        std::vector<DayEntry> days;
        if (!reader->Daily(filter, days, error)) return kExitFailure;
        text = json ? DailyJson(days) : DayLines(days);
    } else {
        std::vector<CallEntry> calls;
        std::vector<PageEntry> pages;
        std::vector<DownEntry> downs;
        // Stops at the first query that fails, so a later one cannot replace its message in error.
        if (!reader->Calls(filter, calls, error) || !reader->Pages(filter, pages, error) ||
            !reader->Downs(filter, downs, error)) {
            return kExitFailure;
        }
        text = json ? HistoryJson(calls, pages, downs)
                    : CallLines(calls) + PageLines(pages) + DownLines(downs);
    }
    const FullTransfer written = WriteFull(outFd, text.data(), text.size());
    // A short write counts as a failure even if part of the text has gone out.
    if (written.count != text.size()) {
        error = "cannot write the history out";
        return kExitFailure;
    }
    return kExitOk;
}
