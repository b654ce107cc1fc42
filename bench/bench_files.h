// The files a measurement runs on: a usernet file of busy-looking nodes and a
// settings file naming it, in a TempDir of their own.
#pragma once

#include <filesystem>
#include <string>

#include "platform/basetypes.h"
#include "support/temp_dir.h"

// A usernet file of nodeCount nodes, each with a status, a caller, a city and
// most with an operation and a message, so lines have their usual lengths.
void WriteUsernetFile(const std::string& path, unsigned nodeCount);

// korvane2.ini as a previous run leaves it: the usernet path, the interval, no
// change of priority and the frame over the whole cols x rows screen.
void WriteSettingsFile(const std::string& path, const std::string& usernetPath, LONG intervalMs,
                       int cols, int rows);
