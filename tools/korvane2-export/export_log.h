// The exporter's log: one line per event on standard error, where a daemon's
// log collects it. Safe from any thread.
#pragma once

#include <string>

void ExportLog(const std::string& text);
