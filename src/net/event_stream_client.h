// Server-sent event streams from many HTTP servers at once, driven by one
// thread through libcurl's multi interface: each stream's events as they
// come, whether it is live or down and why, and a reconnect after a pause
// that grows to at most 30 s. A login goes only in the request's headers
// (a bearer token or basic authentication), never in the URL, and no
// redirect is followed, so it reaches no other server.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

struct StreamTarget {
    std::string url;  // the whole address of the stream
    std::string bearerToken;
    std::string user;  // with password: basic authentication
    std::string password;
    std::string caFile;  // https: the CA to verify the server by; the system's when empty
    // A live stream that sends nothing for this long is down (Silent), though
    // its connection stays open: a server stopped, a network that drops
    // everything. Our exporter's streams send a keep-alive after 15 s of quiet,
    // its summary stream after 2 s.
    std::chrono::seconds silentAfter{40};
};

// Why a stream is down, as the host list shows it.
enum class StreamDown {
    Refused,      // nothing listens there
    Unreachable,  // no answer, no route, no such name
    WrongLogin,   // 401: the token or password was refused
    Forbidden,    // 403
    NotOurs,      // answered, but not with an event stream
    TlsFailed,    // the handshake or the certificate's check failed
    Ended,        // the stream was live and ended
    Silent,       // the stream was live and sent nothing for its silentAfter
};

// Our own short text for each, for a host's line.
const char* StreamDownText(StreamDown why);

struct StreamCallbacks {
    std::function<void(int id)> live;  // the stream answered and is open
    std::function<void(int id, std::string_view event, std::string_view data)> event;
    // detail: what libcurl or the server said, for a log (no secret in it)
    std::function<void(int id, StreamDown why, const std::string& detail)> down;
};

class EventStreams {
  public:
    using Clock = std::chrono::steady_clock;

    explicit EventStreams(StreamCallbacks callbacks);
    ~EventStreams();
    EventStreams(const EventStreams&) = delete;
    EventStreams& operator=(const EventStreams&) = delete;

    // Starts following a stream at once; the id the callbacks name it by.
    int Add(StreamTarget target);
    // Waits up to timeout for the streams' traffic and handles what came:
    // callbacks run on the caller's thread, inside this call.
    void Run(std::chrono::milliseconds timeout);
    // Makes a Run in progress return soon; safe from any thread.
    void Wake();

    // The longest pause between attempts, and the longest an event may be.
    static constexpr std::chrono::seconds kMostPause{30};
    static constexpr std::size_t kMostEventBytes = 64 * 1024 * 1024;

  private:
    struct Stream;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
