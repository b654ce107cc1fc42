// The call history as JSON, for korvane2-status --history --json and the
// listener's /api/history and /api/daily. Times are RFC 3339 in local time
// with the offset; an open call or page has a null end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "history/history_reader.h"

// 2026-12-22T07:30:05+01:00 for seconds since 1970.
std::string LocalRfc3339(std::int64_t t);

// {"calls": [...], "pages": [...], "down_times": [...]}
std::string HistoryJson(const std::vector<CallEntry>& calls, const std::vector<PageEntry>& pages,
                        const std::vector<DownEntry>& downs);
// The same with "next" after them: the continuation to ask for, or null.
std::string HistoryPageJson(const std::vector<CallEntry>& calls,
                            const std::vector<PageEntry>& pages,
                            const std::vector<DownEntry>& downs,
                            const std::optional<std::string>& next);

// One entry's object, for a writer that streams the lists.
void AppendCallJson(std::string& out, const CallEntry& c);
void AppendPageJson(std::string& out, const PageEntry& p);
void AppendDownJson(std::string& out, const DownEntry& d);
// {"days": [...]}, oldest first
std::string DailyJson(const std::vector<DayEntry>& days);
