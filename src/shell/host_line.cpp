/*
 * Turns a host's row into the one line of text the host list shows. BuildHostLine writes the name,
 * the state and then the summary's part, passing text that came from outside through
 * AppendPrintable on the way. A row without a summary ends early, and an unreadable usernet file
 * gives its problem in place of the counts.
 */
#include "shell/host_line.h"

#include <ctime>

namespace {

void AppendPrintable(std::string& out, const std::string& text) {
    for (const char c : text) {
        // A byte of 0x80 or more becomes '?' whether char is signed (it is negative) or not (it is
        // past 0x7E).
        out += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
}

void AppendCount(std::string& out, unsigned count, const char* what) {
    out += ", ";
    out += std::to_string(count);
    out += ' ';
    out += what;
}

std::string ClockText(std::int64_t unixTime) {
    const std::time_t t = static_cast<std::time_t>(unixTime);
    std::tm local{};
    localtime_r(&t, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

}  // namespace

std::string PrintableText(const std::string& text) {
    std::string out;
    AppendPrintable(out, text);
    return out;
}

// A unit changes only at two of the next: 119 gives "119 s", 120 "2 min", 7199 "119 min" and 7200
// "2 h". A negative age, from clocks that differ, counts as 0.
std::string AgeText(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    if (seconds < 120) return std::to_string(seconds) + " s";
    if (seconds < 2 * 3600) return std::to_string(seconds / 60) + " min";
    return std::to_string(seconds / 3600) + " h";
}

std::string BuildHostLine(const HostRow& row, std::size_t nameWidth, std::int64_t now) {
    std::string line;
    AppendPrintable(line, row.name);
    line += ':';
    // The colon counts in the width: with nameWidth 8, "alpha:" is 6 long and gets 3 spaces. A
    // longer name is not cut.
    if (line.size() < nameWidth + 1) line.append(nameWidth + 1 - line.size(), ' ');
    line += ' ';
    if (row.live) {
        line += "live";
    } else if (row.downSince == 0) {
        line += "connecting";
    } else {
        line += "down since " + ClockText(row.downSince) + " (";
        AppendPrintable(line, row.downWhy);
        line += ')';
    }
    if (!row.summary) {
        line += ", no summary yet";
        return line;
    }
    const HostSummary& summary = *row.summary;
    // Before the counts, so that a narrow window still shows it.
    if (!row.live) line += ", not current";
    if (!summary.readable) {
        line += ", usernet file unreadable on the host";
        if (!summary.problem.empty()) {
            line += " (";
            AppendPrintable(line, summary.problem);
            line += ')';
        }
    } else {
        AppendCount(line, summary.nodes, "nodes");
        AppendCount(line, summary.Callers(), "callers");
        AppendCount(line, row.Paging(), "paging");
        AppendCount(line, row.DropPending(), "waiting for a drop");
        AppendCount(line, row.ProbablyHung(), "probably hung");
    }
    line += ", summary " + AgeText(now - row.summaryAt) + " old";
    return line;
}
