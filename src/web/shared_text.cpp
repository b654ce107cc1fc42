#include "web/shared_text.h"

#include <algorithm>

std::shared_ptr<const std::string> SharedText::Get(std::uint64_t version, std::int64_t second,
                                                   const std::function<std::string()>& build) {
    std::lock_guard lock(mutex_);
    std::erase_if(older_, [](const auto& text) { return text.expired(); });
    bool due = !text_ || version != version_ || second != second_;
    // With an older text still held, one built at second 100 is served through 109 and replaced at
    // 110.
    if (due && mayLag_ && text_ && !older_.empty() && second - second_ < kMostLagSeconds) {
        due = false;
    }
    if (due) {
        if (text_) older_.push_back(text_);
        // The old text goes first: only the clients still sending it keep it.
        text_.reset();
        text_ = std::make_shared<const std::string>(build());
        version_ = version;
        second_ = second;
    }
    return text_;
}

bool SharedText::KeptUnread() const {
    std::lock_guard lock(mutex_);
    return text_ && text_.use_count() == 1 &&
           std::all_of(older_.begin(), older_.end(),
                       [](const auto& text) { return text.expired(); });
}

bool SharedText::ReleaseUnread(std::int64_t second) {
    std::lock_guard lock(mutex_);
    std::erase_if(older_, [](const auto& text) { return text.expired(); });
    // Copies are only handed out under the lock, so a count of one stays one.
    if (!text_ || text_.use_count() > 1 || !older_.empty() || second == second_) return false;
    text_.reset();
    return true;
}
