// --textfile DIR: korvane2.prom for node_exporter's textfile collector,
// written to a temporary file in DIR and renamed over the old one, so the
// collector never reads half a file. Written after a pass that changed
// something and at least once a minute, with the time of the last read; a
// start removes the temporary files a killed exporter left.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "export_output.h"

// Writes text as DIR/korvane2.prom. False with error naming DIR and the reason.
bool WriteTextfile(const std::string& dir, const std::string& text, std::string& error);

// Removes the temporary files of WriteTextfile's naming in dir (left by a
// process that was killed while writing). Gives how many went.
unsigned RemoveTextfileTemporaries(const std::string& dir);

class TextfileOutput final : public ExportOutput {
  public:
    const char* OptionName() const override { return "--textfile"; }
    void AddOptions(CLI::App& app) override;
    bool Wanted() const override { return dir_.has_value(); }
    ExportResult Start() override;
    ExportResult AfterPass(const ExportPass& pass) override;
    void Stop() override {}

  private:
    std::optional<std::string> dir_;
    std::string lastError_;  // the problem last reported
    bool dirty_ = true;      // the file is behind what was read
    bool first_ = true;
    std::chrono::steady_clock::time_point written_{};  // when the file was last written
};
