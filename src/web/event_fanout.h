// Server-sent events to many clients at once. Each client has its own bounded
// queue: publishing never waits for a client, and a client that falls so far
// behind that its queue would pass its limit is dropped (its stream ends and
// the page reconnects, getting a fresh snapshot). Events are shared between
// the queues, so a hundred clients cost a hundred pointers per event.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using SharedEvent = std::shared_ptr<const std::string>;

// One client's queue. The connection's thread takes from it; the fan-out adds.
class EventStream {
  public:
    explicit EventStream(std::size_t limitBytes) : limitBytes_(limitBytes) {}

    enum class Take { Data, Idle, Ended };
    // Copies up to max bytes of what is queued into buffer, waiting up to wait
    // for something to come. Data with the count copied; Idle when nothing came
    // in time; Ended when the stream was dropped or closed (what was queued
    // before a close is still given first, a drop discards it).
    Take TakeBytes(char* buffer, std::size_t max, std::chrono::milliseconds wait,
                   std::size_t& copied);

    // The client went away: the fan-out forgets the stream at its next event.
    void Leave();

    // Called after something is queued, and when the stream is dropped or
    // closed: a reader that does not wait inside TakeBytes learns it there.
    void SetWake(std::function<void()> wake);

    bool Dropped() const;
    std::size_t QueuedBytes() const;
    // Adds to bytes the size of each queued event not already in seen: what
    // streams hold between them, an event shared by many counted once.
    void CountHeld(std::vector<const std::string*>& seen, std::size_t& bytes) const;

  private:
    friend class EventFanout;
    // False, and the stream dropped, when the event would pass the limit.
    bool Push(const SharedEvent& event, bool counted);
    void Close();
    bool Gone() const;
    void CallWake();

    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<SharedEvent> queue_;
    std::size_t frontOffset_ = 0;  // bytes of queue_.front() already taken
    std::size_t queuedBytes_ = 0;  // counted bytes not yet taken
    std::size_t limitBytes_;
    bool dropped_ = false;
    bool closed_ = false;
    bool left_ = false;
    std::function<void()> wake_;
};

class EventFanout {
  public:
    explicit EventFanout(std::size_t clientLimitBytes) : clientLimitBytes_(clientLimitBytes) {}
    ~EventFanout() { CloseAll(); }

    // A new client, its queue starting with first (a snapshot, not counted
    // against the limit so that a large file still gets one).
    std::shared_ptr<EventStream> Join(std::string first);
    // The same with a snapshot shared with other clients that joined at once.
    std::shared_ptr<EventStream> Join(SharedEvent first);
    // A client that starts with the texts of first (not counted: its own head
    // and a shared snapshot), then the events of backlog (counted, as if they
    // had been published to it).
    std::shared_ptr<EventStream> Join(const std::vector<SharedEvent>& first,
                                      const std::vector<SharedEvent>& backlog);

    // Queues event for every client; drops those that are too far behind.
    void Publish(std::string event);
    // The same with an event whose text is shared with other owners.
    void Publish(const SharedEvent& event);

    // Ends every stream after what it has queued (at shutdown).
    void CloseAll();

    std::size_t ClientCount() const;
    std::uint64_t DroppedCount() const;

  private:
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<EventStream>> streams_;
    std::size_t clientLimitBytes_;
    std::uint64_t dropped_ = 0;
    bool closed_ = false;
};
