// --listen ADDR:PORT: /metrics for Prometheus and the web page of the nodes
// (with /events and /api/nodes) on one HTTP listener, behind the token of
// --listen-token-file when one is given.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "export_output.h"
#include "feed/http_listener.h"
#include "web/node_board.h"

// The metrics the listener's threads serve: replaced whole after a pass that
// changed something, read under the lock.
class SharedMetrics {
  public:
    void Set(std::shared_ptr<const MetricsSnapshot> snapshot) {
        std::lock_guard lock(mutex_);
        current_ = std::move(snapshot);
    }
    std::shared_ptr<const MetricsSnapshot> Get() const {
        std::lock_guard lock(mutex_);
        return current_;
    }

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<const MetricsSnapshot> current_ = std::make_shared<const MetricsSnapshot>();
};

class ListenerOutput final : public ExportOutput {
  public:
    const char* OptionName() const override { return "--listen"; }
    void AddOptions(CLI::App& app) override;
    bool Wanted() const override { return address_.has_value(); }
    void CheckOptions() const override;
    ExportResult Start() override;
    ExportResult AfterPass(const ExportPass& pass) override;
    void Stop() override;

  private:
    std::optional<std::string> address_;
    std::optional<std::string> tokenFile_;
    SharedMetrics metrics_;
    std::atomic<std::int64_t> lastRead_{0};  // when the last pass read the file
    NodeBoard board_;  // the page's view of the nodes, before the listener that serves it
    std::unique_ptr<HttpListener, void (*)(HttpListener*)> listener_{nullptr, nullptr};
};
