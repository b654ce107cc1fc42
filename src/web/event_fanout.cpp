/*
 * Passes events to many readers, each with its own queue of shared strings, so one event is held
 * once however many wait for it. EventFanout::Publish pushes to the streams and forgets those that
 * are gone; a reader drains its stream with TakeBytes, blocked there or called through SetWake. A
 * client whose counted bytes would pass its limit is dropped, so that it does not hold up the
 * publisher. The fanout's lock is taken before a stream's, and is held while Publish and CloseAll
 * run the wake, which must therefore not call the fanout.
 */
#include "web/event_fanout.h"

#include <algorithm>
#include <cstring>

EventStream::Take EventStream::TakeBytes(char* buffer, std::size_t max,
                                         std::chrono::milliseconds wait, std::size_t& copied) {
    copied = 0;
    std::unique_lock lock(mutex_);
    ready_.wait_for(lock, wait, [&] { return !queue_.empty() || dropped_ || closed_; });
    // A drop ends the stream at once, while a close lets the reader empty the queue first.
    if (dropped_) return Take::Ended;
    while (copied < max && !queue_.empty()) {
        const std::string& front = *queue_.front();
        // An event may be split over calls: 10 bytes with room for 4 go out as 4, 4 and 2, with
        // frontOffset_ at 4, then 8, then back at 0.
        const std::size_t n = std::min(max - copied, front.size() - frontOffset_);
        std::memcpy(buffer + copied, front.data() + frontOffset_, n);
        copied += n;
        frontOffset_ += n;
        if (frontOffset_ == front.size()) {
            queue_.pop_front();
            frontOffset_ = 0;
        }
    }
    // The snapshot is not counted; count down no further than what is.
    queuedBytes_ -= std::min(queuedBytes_, copied);
    if (copied > 0) return Take::Data;
    return closed_ ? Take::Ended : Take::Idle;
}

void EventStream::Leave() {
    std::lock_guard lock(mutex_);
    left_ = true;
    queue_.clear();
    queuedBytes_ = 0;
    // Frees whatever the callback holds; SetWake takes no new one after this.
    wake_ = nullptr;
}

void EventStream::SetWake(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    if (!left_) wake_ = std::move(wake);
}

void EventStream::CallWake() {
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        // Copied so that it runs with the lock free and may itself call TakeBytes. A copy taken
        // just before Leave can still run after it.
        wake = wake_;
    }
    if (wake) wake();
}

bool EventStream::Dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

std::size_t EventStream::QueuedBytes() const {
    std::lock_guard lock(mutex_);
    return queuedBytes_;
}

bool EventStream::Push(const SharedEvent& event, bool counted) {
    {
        std::lock_guard lock(mutex_);
        if (dropped_ || left_ || closed_) return false;
        // Reaching the limit is allowed: with 60 of 100 queued, an event of 40 goes in and one of
        // 41 drops the client along with all it had queued.
        if (counted && queuedBytes_ + event->size() > limitBytes_) {
            dropped_ = true;
            queue_.clear();
            queuedBytes_ = 0;
        } else {
            queue_.push_back(event);
            if (counted) queuedBytes_ += event->size();
        }
    }
    ready_.notify_one();
    CallWake();
    return !Dropped();
}

void EventStream::Close() {
    {
        std::lock_guard lock(mutex_);
        // The queue is left as it is; from now on Push refuses new events.
        closed_ = true;
    }
    ready_.notify_all();
    CallWake();
}

bool EventStream::Gone() const {
    std::lock_guard lock(mutex_);
    return dropped_ || left_;
}

std::shared_ptr<EventStream> EventFanout::Join(std::string first) {
    return Join(first.empty() ? SharedEvent()
                              : std::make_shared<const std::string>(std::move(first)));
}

// Called for several streams with the same seen list, it adds each shared event once, told apart
// by its address and not by its text.
void EventStream::CountHeld(std::vector<const std::string*>& seen, std::size_t& bytes) const {
    std::lock_guard lock(mutex_);
    for (const SharedEvent& event : queue_) {
        if (std::find(seen.begin(), seen.end(), event.get()) != seen.end()) continue;
        seen.push_back(event.get());
        bytes += event->size();
    }
}

std::shared_ptr<EventStream> EventFanout::Join(SharedEvent first) {
    return Join(std::vector<SharedEvent>{std::move(first)}, {});
}

std::shared_ptr<EventStream> EventFanout::Join(const std::vector<SharedEvent>& first,
                                               const std::vector<SharedEvent>& backlog) {
    auto stream = std::make_shared<EventStream>(clientLimitBytes_);
    // Not counted, so that a large opening text cannot drop the client; the backlog below is
    // counted and can.
    for (const SharedEvent& text : first) {
        if (text && !text->empty()) stream->Push(text, false);
    }
    for (const SharedEvent& event : backlog) stream->Push(event, true);
    std::lock_guard lock(mutex_);
    // A client that joins after CloseAll still gets its opening texts, then the end.
    if (closed_) {
        stream->Close();
    } else {
        streams_.push_back(stream);
    }
    return stream;
}

void EventFanout::Publish(std::string event) {
    Publish(std::make_shared<const std::string>(std::move(event)));
}

void EventFanout::Publish(const SharedEvent& shared) {
    std::lock_guard lock(mutex_);
    std::erase_if(streams_, [&](const std::shared_ptr<EventStream>& stream) {
        if (stream->Gone()) return true;
        if (stream->Push(shared, true)) return false;
        // Counts a client dropped by this push; one found gone beforehand is removed without being
        // counted.
        if (stream->Dropped()) ++dropped_;
        return true;
    });
}

void EventFanout::CloseAll() {
    std::lock_guard lock(mutex_);
    // Set under the lock that Join reads it with, so no stream can slip in afterwards and stay
    // open.
    closed_ = true;
    for (const auto& stream : streams_) stream->Close();
    streams_.clear();
}

std::size_t EventFanout::ClientCount() const {
    std::lock_guard lock(mutex_);
    // Streams that are gone stay listed until the next Publish, so they are left out here.
    return static_cast<std::size_t>(std::count_if(
        streams_.begin(), streams_.end(), [](const auto& stream) { return !stream->Gone(); }));
}

std::uint64_t EventFanout::DroppedCount() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}
