/*
 * Admits a request on a remembered header, or runs a bcrypt check within limits for each address
 * and for all together. Check calls Begin and, if that opens a ticket, runs BasicAuthPasses with
 * the mutex free and gives the result to Finish. Begin takes a slot in running_ and marks the
 * address as checking, so each open ticket must reach Finish to give both back. The mutex guards
 * the two tables and the counters; users, limits and key stay as constructed.
 */
#include "web/basic_auth_guard.h"

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include <algorithm>
#include <random>

#include "net/listen_token.h"

namespace {

constexpr std::size_t kKeyBytes = 32;
constexpr std::size_t kDigestBytes = 32;  // SHA-256

}  // namespace

BasicAuthGuard::BasicAuthGuard(BasicAuthUsers users, BasicAuthLimits limits,
                               std::function<Clock::time_point()> now)
    : users_(std::move(users)), limits_(limits), now_(std::move(now)), key_(kKeyBytes, '\0') {
    // Anything but 0 is a failure, and the key is then filled from random_device, one byte per
    // call.
    if (gnutls_rnd(GNUTLS_RND_KEY, key_.data(), key_.size()) != 0) {
        std::random_device device;
        for (char& c : key_) c = static_cast<char>(device());
    }
}

// Covers the whole header as sent, so the same login spelled "basic" and "Basic" is remembered as
// two passes.
std::string BasicAuthGuard::Digest(std::string_view authorization) const {
    std::string digest(kDigestBytes, '\0');
    // Without a hash nothing is remembered, and nothing matches.
    if (gnutls_hmac_fast(GNUTLS_MAC_SHA256, key_.data(), key_.size(), authorization.data(),
                         authorization.size(), digest.data()) != 0)
        return {};
    return digest;
}

// Call with the mutex held. Addresses under check are kept, because Finish still needs their
// entries; if all are, the table grows past its limit.
void BasicAuthGuard::MakeRoomForAddress(Clock::time_point now) {
    if (addresses_.size() < limits_.addressesKept) return;
    // First those whose wait is long over, then the one whose wait ends first.
    std::erase_if(addresses_, [&](const auto& entry) {
        // A finished wait keeps its failure count for longestWait more: with 60 s, a wait that
        // ended at 100 s can be swept after 160 s.
        return !entry.second.checking && entry.second.until + limits_.longestWait < now;
    });
    while (addresses_.size() >= limits_.addressesKept) {
        auto first = addresses_.end();
        for (auto it = addresses_.begin(); it != addresses_.end(); ++it) {
            if (it->second.checking) continue;
            if (first == addresses_.end() || it->second.until < first->second.until) first = it;
        }
        if (first == addresses_.end()) return;
        addresses_.erase(first);
    }
}

BasicAuthGuard::Outcome BasicAuthGuard::Begin(std::string_view peer, std::string_view authorization,
                                              Ticket& ticket) {
    using std::chrono::ceil;
    using std::chrono::milliseconds;
    ticket = {};
    std::string digest = Digest(authorization);
    const Clock::time_point now = now_();
    std::lock_guard lock(mutex_);
    std::erase_if(passes_, [&](const auto& pass) { return pass.second <= now; });
    // Looked at before the address, so a remembered login gets in even while its address has to
    // wait.
    for (const auto& pass : passes_) {
        if (!digest.empty() && TokensEqual(pass.first, digest)) return {Verdict::Allowed};
    }
    if (const auto found = addresses_.find(peer); found != addresses_.end()) {
        const Address& address = found->second;
        // When the running check will end is not known, so the first wait is given as a hint.
        if (address.checking) return {Verdict::Waiting, limits_.firstWait};
        // Rounded up: 0.3 ms left becomes 1 ms, as 0 would invite a retry that is still too early.
        if (now < address.until) return {Verdict::Waiting, ceil<milliseconds>(address.until - now)};
    }
    // Nothing has been changed yet, so a Busy answer leaves no ticket to finish.
    if (running_ >= limits_.checksAtOnce) return {Verdict::Busy, milliseconds(1000)};
    ++running_;
    ++checksRun_;
    auto found = addresses_.find(peer);
    if (found == addresses_.end()) {
        MakeRoomForAddress(now);
        found = addresses_.emplace(std::string(peer), Address{}).first;
    }
    found->second.checking = true;
    ticket = Ticket{std::string(peer), std::move(digest), true};
    return {Verdict::Refused};
}

BasicAuthGuard::Outcome BasicAuthGuard::Finish(Ticket& ticket, bool passed) {
    // A ticket ends once; a second Finish would lower running_ for a slot already given back.
    if (!ticket.open) return {Verdict::Refused};
    ticket.open = false;
    const Clock::time_point now = now_();
    std::lock_guard lock(mutex_);
    --running_;
    const auto found = addresses_.find(ticket.peer);
    if (passed) {
        // A right password wipes the address's failures, so its next wrong one starts again at
        // firstWait.
        if (found != addresses_.end()) addresses_.erase(found);
        if (passes_.size() >= limits_.passesKept) {
            passes_.erase(
                std::min_element(passes_.begin(), passes_.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; }));
        }
        if (!ticket.digest.empty())
            passes_.emplace_back(std::move(ticket.digest), now + limits_.remembered);
        return {Verdict::Allowed};
    }
    if (found != addresses_.end()) {
        Address& address = found->second;
        address.checking = false;
        ++address.failures;
        auto wait = limits_.firstWait;
        // With the default limits, failure 1 waits 500 ms, failure 3 waits 2000 ms, and failure 8
        // reaches 64000 ms, cut to 60000 below. Stopping at the limit also keeps the doubling from
        // overflowing.
        for (unsigned i = 1; i < address.failures && wait < limits_.longestWait; ++i) wait *= 2;
        address.until = now + std::min(wait, limits_.longestWait);
    }
    return {Verdict::Refused};
}

BasicAuthGuard::Outcome BasicAuthGuard::Check(std::string_view peer,
                                              std::string_view authorization) {
    Ticket ticket;
    const Outcome first = Begin(peer, authorization, ticket);
    // Without an open ticket Begin's answer is final, and no bcrypt is run.
    if (!ticket.open) return first;
    return Finish(ticket, BasicAuthPasses(users_, authorization));
}

std::uint64_t BasicAuthGuard::ChecksRun() const {
    std::lock_guard lock(mutex_);
    return checksRun_;
}
