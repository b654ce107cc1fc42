#include "web/summary_board.h"

#include "web/event_text.h"

std::uint64_t SummaryBoard::Update(std::shared_ptr<const std::string> json) {
    // The event carries the reconnect delay too, so that the one text serves
    // both a joining client and every client already there.
    std::string_view data = *json;
    if (!data.empty() && data.back() == '\n') data.remove_suffix(1);
    auto event = std::make_shared<const std::string>("retry: 2000\n" + EventText(eventName_, data));
    std::lock_guard lock(mutex_);
    const std::uint64_t droppedBefore = fanout_.DroppedCount();
    json_ = std::move(json);
    event_ = event;
    fanout_.Publish(std::move(event));
    return fanout_.DroppedCount() - droppedBefore;
}

std::shared_ptr<const std::string> SummaryBoard::Json() const {
    std::lock_guard lock(mutex_);
    return json_;
}

std::shared_ptr<EventStream> SummaryBoard::Join() {
    // Under the lock, so that no summary falls between the first and the next.
    std::lock_guard lock(mutex_);
    return fanout_.Join(event_);
}
