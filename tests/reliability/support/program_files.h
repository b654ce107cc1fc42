// Files for the program tests, made by the tools a sysop would use.
#pragma once

#include <string>
#include <vector>

// Runs usernet-sim with args; throws with its message when it fails.
void RunSim(const std::vector<std::string>& args);

struct Placement {
    int x = 0, y = 0, cx = 0, cy = 0;  // pixels: a cell is 8 x 16 on a terminal of 101+ columns
};

// korvane2.ini in dir, pointing at usernet, with priority 0.
void WriteSettingsFile(const std::string& dir, const std::string& usernet, int interval,
                       const Placement& placement);
