// The host's summary as the listener's clients see it: the text the exporter
// made after its latest change, sent to every client of /api/summary from that
// one buffer, and to every client of the summary stream as one shared event.
// A client joining the stream gets the current summary first; a change after
// that sends the new summary whole, never the nodes. The hub's board of many
// hosts goes out the same way, under an event name of its own.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "web/event_fanout.h"

// A slow client of the summary stream is dropped once this much is queued for
// it: many summaries, each at most a few kilobytes.
inline constexpr std::size_t kSummaryClientLimitBytes = 1024 * 1024;

// A quiet summary stream sends its keep-alive (a comment line, a few bytes)
// after this long, rather than after the listener's 15 s: a hub then takes a
// few of them missed for a host gone away, which a stopped exporter or a lost
// network never tells it by ending the connection.
inline constexpr std::chrono::seconds kSummaryHeartbeat{2};

class SummaryBoard {
  public:
    explicit SummaryBoard(std::size_t clientLimitBytes = kSummaryClientLimitBytes,
                          std::string eventName = "summary")
        : eventName_(std::move(eventName)), fanout_(clientLimitBytes) {}

    // A new summary (its JSON text): every client of the stream gets it.
    // Gives the number of clients dropped for falling behind.
    std::uint64_t Update(std::shared_ptr<const std::string> json);

    // /api/summary: null until the first pass.
    std::shared_ptr<const std::string> Json() const;

    // The summary stream: the current summary first, when there is one.
    std::shared_ptr<EventStream> Join();

    // At shutdown: every stream ends.
    void Close() { fanout_.CloseAll(); }

    std::size_t ClientCount() const { return fanout_.ClientCount(); }

  private:
    std::string eventName_;
    mutable std::mutex mutex_;
    std::shared_ptr<const std::string> json_;
    SharedEvent event_;  // json_ as the stream's event
    EventFanout fanout_;
};
