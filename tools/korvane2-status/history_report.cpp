/*
 * Prints the call history from a HistoryReader, either as one table of days or as three lists:
 * calls, pages and down times. The days are collected first and formatted in one go. The lists are
 * streamed: the reader hands each row to a callback in StreamList, which formats it into the
 * Output buffer and lets that buffer spill to the descriptor as it fills. A failed write is
 * remembered in Output and passed back through the callback's result. What is left in the buffer
 * goes out with the last Flush in PrintHistory.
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
    // A time that cannot be broken down into a local date prints as "?", and the row is still
    // shown.
    if (::localtime_r(&seconds, &local) == nullptr) return "?";
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string Span(std::int64_t seconds) {
    // An end before its beginning counts as no time at all and prints as "0s".
    if (seconds < 0) seconds = 0;
    char text[40];
    if (seconds < 60) {
        std::snprintf(text, sizeof text, "%llds", static_cast<long long>(seconds));
    } else if (seconds < 3600) {
        // 125 seconds give "2m 05s".
        std::snprintf(text, sizeof text, "%lldm %02llds", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    } else {
        // From an hour on the seconds are dropped, not rounded: 3725 seconds give "1h 02m", since
        // 3725 / 60 is 62 and 62 % 60 is 2.
        std::snprintf(text, sizeof text, "%lldh %02lldm", static_cast<long long>(seconds / 3600),
                      static_cast<long long>(seconds / 60 % 60));
    }
    return text;
}

std::string Ended(const std::optional<std::int64_t>& ended, std::int64_t began) {
    return ended ? Span(*ended - began) : "going on";
}

// The output, sent on as it fills, so that the rows printed are never held.
class Output {
  public:
    explicit Output(int fd) : fd_(fd) {}
    std::string& text() { return text_; }
    // False once a write has failed.
    bool Spill() {
        // The size is tested after a row was added, so the buffer may pass kSpillAt by the length
        // of that row.
        if (text_.size() >= kSpillAt) Flush();
        return !failed_;
    }
    bool Flush() {
        // A failure is final: later calls write nothing, so no rows can follow a gap in the
        // output.
        if (failed_) return false;
        const FullTransfer written = WriteFull(fd_, text_.data(), text_.size());
        // A short count is a failure too. The buffer is emptied either way.
        failed_ = written.count != text_.size();
        text_.clear();
        return !failed_;
    }

  private:
    static constexpr std::size_t kSpillAt = 64 * 1024;
    int fd_;
    std::string text_;
    bool failed_ = false;
};

void AppendCallLine(std::string& out, const CallEntry& c) {
    out += "  " + LocalText(c.started) + "  Node " + std::to_string(c.node) + "  " +
           (c.name.empty() ? "(no name)" : c.name);
    if (!c.city.empty()) out += ", " + c.city;
    out += "  " + Ended(c.ended, c.started);
    // A call with one operation shows it once; "A .. B" appears only when the first and the last
    // differ.
    if (!c.firstOperation.empty()) {
        out += "  " + c.firstOperation;
        if (c.lastOperation != c.firstOperation) out += " .. " + c.lastOperation;
    }
    out += '\n';
}

void AppendPageLine(std::string& out, const PageEntry& p) {
    out += "  " + LocalText(p.began) + "  Node " + std::to_string(p.node) + "  " +
           (p.caller.empty() ? "(no name)" : p.caller) + "  ";
    // Both values are needed below, so a page lacking either one is shown as still going on.
    if (!p.ended || !p.outcome) {
        out += "still paging";
    } else {
        out += std::string(*p.outcome == PageOutcome::Answered ? "answered" : "given up") +
               " after " + Span(*p.ended - p.began);
    }
    out += '\n';
}

void AppendDownLine(std::string& out, const DownEntry& d) {
    out += "  " + LocalText(d.began) + "  Node " + std::to_string(d.node) + "  " +
           DownKindName(d.kind) + "  " + Ended(d.ended, d.began) + '\n';
}

// One list, its rows as they are read: under a heading as lines, or as a JSON
// array. False when the reading or the output failed (error says which).
template <typename Entry>
bool StreamList(Output& output, bool json, const char* name, bool firstList,
                bool (HistoryReader::*each)(const HistoryFilter&,
                                            const std::function<bool(const Entry&)>&, std::string&),
                void (*line)(std::string&, const Entry&),
                void (*object)(std::string&, const Entry&), HistoryReader& reader,
                const HistoryFilter& filter, std::string& error) {
    std::string& out = output.text();
    if (json) {
        // The first list also opens the JSON object, as in {"calls":[, and later ones begin with a
        // comma. The closing brace is added by PrintHistory after the third list.
        out += firstList ? "{\"" : ",\"";
        out += name;
        out += "\":[";
    } else {
        out += name;
        out += '\n';
    }
    bool any = false;
    const bool read = (reader.*each)(
        filter,
        [&](const Entry& e) {
            // The comma goes before every row but the first, so none trails at the end, whose
            // place is not known while streaming.
            if (json && any) out += ',';
            any = true;
            (json ? object : line)(out, e);
            // False here tells the reader that the output has failed, so that it need not read the
            // remaining rows.
            return output.Spill();
        },
        error);
    if (!read) return false;
    if (json) {
        out += ']';
    } else if (!any) {
        out += "  none\n";
    }
    return true;
}

std::string DayLines(const std::vector<DayEntry>& days) {
    std::string out = "Date        Calls  Callers  Minutes  Pages  Answered\n";
    char line[128];
    for (const DayEntry& d : days) {
        // Minutes are rounded to the nearest: 89 seconds on give (89 + 30) / 60 = 1, and 90 give
        // 2.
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
    Output output(outFd);
    if (view == HistoryView::Daily) {
        // A row a day: a year is a few hundred.
        std::vector<DayEntry> days;
        if (!reader->Daily(filter, days, error)) return kExitFailure;
        output.text() = json ? DailyJson(days) : DayLines(days);
    } else {
        // The order matters for JSON, as only the first call opens the object. The && keeps later
        // lists from starting once one has failed.
        const bool streamed =
            StreamList<CallEntry>(output, json, json ? "calls" : "Calls", true,
                                  &HistoryReader::EachCall, AppendCallLine, AppendCallJson, *reader,
                                  filter, error) &&
            StreamList<PageEntry>(output, json, json ? "pages" : "Pages", false,
                                  &HistoryReader::EachPage, AppendPageLine, AppendPageJson, *reader,
                                  filter, error) &&
            StreamList<DownEntry>(output, json, json ? "down_times" : "Down times", false,
                                  &HistoryReader::EachDown, AppendDownLine, AppendDownJson, *reader,
                                  filter, error);
        // The reader's own message is kept; an empty one means that it was the output that failed.
        if (!streamed && error.empty()) error = "cannot write the history out";
        if (!streamed) return kExitFailure;
        if (json) output.text() += "}\n";
    }
    // Rows below the spill size are still in the buffer, and the daily table goes out here alone.
    if (!output.Flush()) {
        error = "cannot write the history out";
        return kExitFailure;
    }
    return kExitOk;
}
