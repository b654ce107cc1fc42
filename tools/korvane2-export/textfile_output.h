// --textfile DIR: korvane2.prom for node_exporter's textfile collector,
// written to a temporary file in DIR and renamed over the old one, so the
// collector never reads half a file.
#pragma once

#include <string>

// Writes text as DIR/korvane2.prom. False with error naming DIR and the reason.
bool WriteTextfile(const std::string& dir, const std::string& text, std::string& error);
