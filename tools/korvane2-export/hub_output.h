// --hosts FILE: the hub of many hosts. Follows every exporter the hosts file
// names (HubFollower, on its own thread) and keeps the hub page's board of
// them, as JSON, for the listener's /hosts, /api/hosts and /events?hosts;
// behind the listener's own token, users and TLS. With no usernet file it is
// the exporter's only work ("alone").
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "export_output.h"
#include "hosts/host_board.h"
#include "hosts/hosts_file.h"
#include "web/summary_board.h"

class HubFollower;

class HubOutput final : public ExportOutput {
  public:
    // listening: whether the command line asked for the listener that serves
    // the hub page; asked once the options are parsed.
    explicit HubOutput(std::function<bool()> listening);
    ~HubOutput() override;

    const char* OptionName() const override { return "--hosts"; }
    void AddOptions(CLI::App& app) override;
    bool Wanted() const override { return path_.has_value(); }
    void CheckOptions() const override;
    bool NeedsFile() const override { return false; }
    bool Standalone() const override { return false; }
    ExportResult Start() override;
    ExportResult AfterPass(const ExportPass&) override { return std::nullopt; }
    void Stop() override;

    // No usernet file: the hub is all the listener serves.
    void SetAlone(bool alone) { alone_ = alone; }
    bool Alone() const { return alone_; }
    // The hub page's board; its JSON is there from Start() on.
    SummaryBoard& Board() { return board_; }

  private:
    void Run();
    void Publish(const HostBoard& board);

    std::function<bool()> listening_;
    std::optional<std::string> path_;
    bool alone_ = false;
    HostsFile hosts_;
    SummaryBoard board_{kSummaryClientLimitBytes, "hosts"};
    std::unique_ptr<HubFollower> follower_;
    std::map<std::string, std::string> said_;  // each host's state as last logged
    int stopFd_ = -1;
    std::thread thread_;
};
