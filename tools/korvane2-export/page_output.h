// --on-page and --on-page-end: the page programs, over a tracker of their own.
#pragma once

#include <memory>

#include "export_output.h"
#include "history/call_tracker.h"
#include "page_commands.h"

// AddOptions must run before CheckOptions, which follows the option pointers without a null test.
class PageOutput final : public ExportOutput {
  public:
    const char* OptionName() const override { return "--on-page"; }
    void AddOptions(CLI::App& app) override;
    // Either program alone is enough, though OptionName names just one.
    bool Wanted() const override {
        return !settings_.onPage.empty() || !settings_.onPageEnd.empty();
    }
    void CheckOptions() const override;
    ExportResult Start() override;
    ExportResult AfterPass(const ExportPass& pass) override;
    void Stop() override;

  private:
    PageCommandSettings settings_;
    // Owned by the CLI::App, which must still live when CheckOptions reads them.
    CLI::Option* atStartOption_ = nullptr;
    CLI::Option* timeoutOption_ = nullptr;
    CLI::Option* mostRunsOption_ = nullptr;
    CallTracker tracker_;
    // Null until Start.
    std::unique_ptr<PageCommands> commands_;
};
