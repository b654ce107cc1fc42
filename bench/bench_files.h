// The files a measurement runs on: a usernet file of busy-looking nodes and a
// settings file naming it, in a scratch directory of their own.
#pragma once

#include <filesystem>
#include <string>

#include "platform/basetypes.h"

class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// A usernet file of nodeCount nodes, each with a status, a caller, a city and
// most with an operation and a message, so lines have their usual lengths.
void WriteUsernetFile(const std::string& path, unsigned nodeCount);

// korvane2.ini as a previous run leaves it: the usernet path, the interval, no
// change of priority and the frame over the whole cols x rows screen.
void WriteSettingsFile(const std::string& path, const std::string& usernetPath, LONG intervalMs,
                       int cols, int rows);
