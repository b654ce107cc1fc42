// A large reply built once and sent to every client that asks for it in the
// same moment, from the one buffer: at most once per change of what it shows
// and per second of the ages in it, however many clients ask.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class SharedText {
  public:
    // How long a text that may lag is kept while an older one still goes out.
    static constexpr std::int64_t kMostLagSeconds = 10;

    // mayLag: a text that clients poll (a scrape, /api/nodes) may go on being
    // served for up to kMostLagSeconds after it is due while clients are still
    // reading the one before it, so that slow readers cannot pile up a text a
    // second each. A text that must be exact (a stream's snapshot) never lags.
    explicit SharedText(bool mayLag) : mayLag_(mayLag) {}

    // The text for version (bumped by the owner at every change) and second;
    // built by build when either differs from the last call's. Clients that
    // ask while it is built wait for it rather than build their own.
    std::shared_ptr<const std::string> Get(std::uint64_t version, std::int64_t second,
                                           const std::function<std::string()>& build);

    // Frees the text when no client holds it or an older one and its second
    // is over: the next Get would build anew anyway, so nothing served
    // changes, and an idle process does not keep tens of MB for no one.
    // True when a text was freed.
    bool ReleaseUnread(std::int64_t second);
    // Whether a text is kept that no client holds (ReleaseUnread frees it
    // once its second is over).
    bool KeptUnread() const;

  private:
    mutable std::mutex mutex_;
    std::shared_ptr<const std::string> text_;
    std::vector<std::weak_ptr<const std::string>> older_;  // texts clients may still read
    std::uint64_t version_ = 0;
    std::int64_t second_ = 0;
    bool mayLag_;
};
