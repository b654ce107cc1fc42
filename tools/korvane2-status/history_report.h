// korvane2-status --history: the call history the exporter keeps, read only:
// the last calls, the pages and how they ended and the down times, or with
// --daily the counts per day.
#pragma once

#include <string>

#include "history/history_reader.h"

enum class HistoryView { Calls, Daily };

// Prints to outFd as lines or as one JSON object; the exit status, with the
// message to show in error on a failure.
int PrintHistory(const std::string& path, const HistoryFilter& filter, HistoryView view, bool json,
                 int outFd, std::string& error);
