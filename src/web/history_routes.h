// /api/history and /api/daily: the call history korvane2-export --history
// keeps, read-only for each request, as korvane2-status --history --json
// prints it. /api/history takes ?since=YYYY-MM-DD, ?node=K and ?limit=N (50
// of each kind unless asked), and gives "next", to pass back as ?next= with the
// same filter for the rows after those given (null once every list was given
// whole); /api/daily takes ?days=N (14), the last N local days, oldest first,
// every day present.
#pragma once

#include <string>
#include <vector>

#include "net/http_listener.h"

std::vector<HttpRoute> HistoryRoutes(std::string databasePath);
