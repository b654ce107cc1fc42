// Basic authentication as the listener runs it: bcrypt is slow on purpose, so
// a flood of guesses must not take the listener's threads, nor make the right
// user wait behind it. Each address that sent a wrong password waits before
// its next check, longer after each further wrong one; only a few checks run
// at once, so threads stay free for everything else; and a name and password
// that passed are remembered for a while (as a keyed hash, in memory only),
// so that a scraper pays bcrypt once in that while, not on every scrape.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "web/basic_auth.h"

struct BasicAuthLimits {
    unsigned checksAtOnce = 2;  // of the listener's 4 threads
    std::chrono::milliseconds firstWait{500};
    std::chrono::milliseconds longestWait{60'000};
    std::chrono::seconds remembered{60};
    std::size_t addressesKept = 4096;  // addresses with wrong passwords kept in mind
    std::size_t passesKept = 64;       // names and passwords remembered
};

class BasicAuthGuard {
  public:
    using Clock = std::chrono::steady_clock;

    explicit BasicAuthGuard(BasicAuthUsers users, BasicAuthLimits limits = {},
                            std::function<Clock::time_point()> now = Clock::now);

    enum class Verdict {
        Allowed,
        Refused,  // a wrong name or password, or no Basic header
        Waiting,  // this address sent a wrong one and must wait first
        Busy,     // as many checks as may run at once are running
    };
    struct Outcome {
        Verdict verdict = Verdict::Refused;
        std::chrono::milliseconds wait{0};  // with Waiting and Busy: when to try again
    };

    // The check of one request's Authorization header from peer (its address).
    Outcome Check(std::string_view peer, std::string_view authorization);

    // A check in two steps, so that one may be held open: Begin decides what
    // it can without bcrypt (a remembered pass, a wait, no free slot); when it
    // gives Refused with a ticket, the caller checks the password and ends the
    // ticket with Finish, which gives Allowed or Refused.
    struct Ticket {
        std::string peer;
        std::string digest;
        bool open = false;
    };
    Outcome Begin(std::string_view peer, std::string_view authorization, Ticket& ticket);
    Outcome Finish(Ticket& ticket, bool passed);

    // How many bcrypt checks ran, in all.
    std::uint64_t ChecksRun() const;

  private:
    struct Address {
        unsigned failures = 0;
        Clock::time_point until{};  // no check before then
        bool checking = false;      // one check of the address at a time
    };
    std::string Digest(std::string_view authorization) const;
    void MakeRoomForAddress(Clock::time_point now);

    BasicAuthUsers users_;
    BasicAuthLimits limits_;
    std::function<Clock::time_point()> now_;
    std::string key_;  // the hash's key, random for each run

    mutable std::mutex mutex_;
    std::map<std::string, Address, std::less<>> addresses_;
    std::vector<std::pair<std::string, Clock::time_point>> passes_;  // digest, until
    unsigned running_ = 0;
    std::uint64_t checksRun_ = 0;
};
