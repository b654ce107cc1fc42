// --textfile DIR: korvane2.prom for node_exporter's textfile collector,
// written to a temporary file in DIR and renamed over the old one, so the
// collector never reads half a file.
#pragma once

#include <optional>
#include <string>

#include "export_output.h"

// Writes text as DIR/korvane2.prom. False with error naming DIR and the reason.
bool WriteTextfile(const std::string& dir, const std::string& text, std::string& error);

class TextfileOutput final : public ExportOutput {
  public:
    const char* OptionName() const override { return "--textfile"; }
    void AddOptions(CLI::App& app) override;
    bool Wanted() const override { return dir_.has_value(); }
    ExportResult Start() override { return std::nullopt; }
    ExportResult AfterPass(const ExportPass& pass) override;
    void Stop() override {}

  private:
    std::optional<std::string> dir_;
    std::string lastError_;  // the problem last reported
    bool dirty_ = true;      // the file is behind what was read
    bool first_ = true;
};
