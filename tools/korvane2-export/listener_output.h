// --listen ADDR:PORT: /metrics for Prometheus and the web page of the nodes
// (with /events and /api/nodes) on one HTTP listener, behind the token of
// --listen-token-file and the users of --web-config when they are given, over
// TLS when --web-config asks for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "export_output.h"
#include "net/http_listener.h"
#include "web/node_board.h"
#include "web/shared_text.h"
#include "web/summary_board.h"

// The metrics the listener's threads serve: replaced whole after a pass that
// changed something, read under the lock.
class SharedMetrics {
  public:
    void Set(std::shared_ptr<const MetricsSnapshot> snapshot) {
        std::lock_guard lock(mutex_);
        current_ = std::move(snapshot);
        ++version_;
    }
    std::shared_ptr<const MetricsSnapshot> Get() const {
        std::lock_guard lock(mutex_);
        return current_;
    }

    // /metrics as of nowEpoch: one text for every scrape of the same second,
    // with the time of the last read as it was when the text was made.
    std::shared_ptr<const std::string> Rendered(std::int64_t nowEpoch, std::int64_t lastRead) {
        std::shared_ptr<const MetricsSnapshot> snapshot;
        std::uint64_t version = 0;
        {
            std::lock_guard lock(mutex_);
            snapshot = current_;
            version = version_;
        }
        return rendered_.Get(version, nowEpoch, [&] {
            std::string text = RenderMetrics(*snapshot);
            if (lastRead != 0) AppendLastReadMetric(text, lastRead);
            return text;
        });
    }

    // Frees the text of /metrics when no scrape holds it and its second is over.
    bool ReleaseUnread(std::int64_t nowEpoch) { return rendered_.ReleaseUnread(nowEpoch); }
    bool KeptUnread() const { return rendered_.KeptUnread(); }

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<const MetricsSnapshot> current_ = std::make_shared<const MetricsSnapshot>();
    std::uint64_t version_ = 0;
    SharedText rendered_{true};
};

class ListenerOutput final : public ExportOutput {
  public:
    // historyPath names the call history's database, if any, for
    // /api/history and /api/daily; asked once the options are parsed.
    using HistoryPath = std::function<std::optional<std::string>()>;
    // The hub page's board when --hosts asks for one (null otherwise), and
    // whether the hub is all there is (no usernet file); asked at Start().
    struct HubPage {
        SummaryBoard* board = nullptr;
        bool alone = false;
    };
    using Hub = std::function<HubPage()>;
    ListenerOutput(HistoryPath historyPath, Hub hub)
        : historyPath_(std::move(historyPath)), hub_(std::move(hub)) {}

    const char* OptionName() const override { return "--listen"; }
    void AddOptions(CLI::App& app) override;
    bool Wanted() const override { return address_.has_value(); }
    void CheckOptions() const override;
    bool NeedsFile() const override { return false; }
    ExportResult Start() override;
    ExportResult AfterPass(const ExportPass& pass) override;
    bool WantsPass() const override;
    void Stop() override;

  private:
    // After each pass: frees what no client holds and trims the heaps.
    void GiveMemoryBack();

    HistoryPath historyPath_;
    Hub hub_;
    SummaryBoard* hosts_ = nullptr;  // the hub's, while it is served
    std::optional<std::string> address_;
    std::optional<std::string> tokenFile_;
    std::optional<std::string> webConfig_;
    std::vector<std::string> names_;  // --listen-name
    SharedMetrics metrics_;
    std::atomic<std::int64_t> lastRead_{0};  // when the last pass read the file
    NodeBoard board_;       // the page's view of the nodes, before the listener that serves it
    SummaryBoard summary_;  // the host's summary, likewise
    std::size_t connectionsBefore_ = 0;  // open at the pass before
    std::unique_ptr<HttpListener, void (*)(HttpListener*)> listener_{nullptr, nullptr};
};
