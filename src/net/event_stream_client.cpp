/*
 * Keeps one libcurl transfer going for each followed stream, cuts what arrives into server-sent
 * events and reconnects after each end. Add sets up the first attempt; Run, called again and
 * again, waits, lets libcurl feed OnBytes, passes ended transfers to Finish and starts those whose
 * pause is over. OnBytes hands whole lines to TakeLine, which delivers an event at a blank line.
 * Between those steps a stream is either in an attempt, with retryAt empty, or waiting, with
 * retryAt set. A cause found mid-transfer stays in verdict, which Finish puts before libcurl's
 * result code.
 */
#include "net/event_stream_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

// libcurl's process-wide set-up, once, before the first handle.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// An attempt that has not answered in this long is given up (a stream that
// has is judged by its target's silentAfter).
constexpr long kSilentSeconds = 40;
constexpr long kConnectMs = 5000;

}  // namespace

const char* StreamDownText(StreamDown why) {
    switch (why) {
        case StreamDown::Refused:
            return "refused";
        case StreamDown::Unreachable:
            return "unreachable";
        case StreamDown::WrongLogin:
            return "wrong password or token";
        case StreamDown::Forbidden:
            return "forbidden";
        case StreamDown::NotOurs:
            return "not a korvane2 exporter";
        case StreamDown::TlsFailed:
            return "TLS failed";
        case StreamDown::Ended:
            return "stream ended";
        case StreamDown::Silent:
            return "stream silent";
    }
    return "down";
}

// One followed stream and the state of its current attempt. libcurl holds its address as a plain
// pointer, so it must not move while its handle lives; the unique_ptr in streams keeps it in place
// as the vector grows.
struct EventStreams::Stream {
    int id = 0;
    StreamTarget target;
    Impl* owner = nullptr;
    CURL* easy = nullptr;
    bool live = false;                  // the current attempt answered with a stream
    unsigned failures = 0;              // attempts in a row that never went live
    std::optional<StreamDown> verdict;  // found while the transfer ran
    std::optional<Clock::time_point> retryAt;
    Clock::time_point lastBytes;  // while live: when the stream last sent anything
    std::string pending;          // bytes after the last whole line
    std::string eventName, eventData;
    bool hasData = false;
    std::size_t eventBytes = 0;
};

struct EventStreams::Impl {
    StreamCallbacks callbacks;
    CURLM* multi = nullptr;
    std::vector<std::unique_ptr<Stream>> streams;

    void Start(Stream& s);
    void Finish(Stream& s, CURLcode code);
    static size_t OnBytes(char* data, size_t size, size_t count, void* user);
    bool TakeLine(Stream& s, std::string_view line);
};

namespace {

// What an attempt that ended without a verdict of its own came to.
StreamDown Classify(CURLcode code, long status, long osErrno, bool wasLive, bool usedLogin,
                    std::string& detail) {
    detail = curl_easy_strerror(code);
    // A live attempt had status 200, so the status cannot explain its end.
    if (wasLive) return code == CURLE_OPERATION_TIMEDOUT ? StreamDown::Silent : StreamDown::Ended;
    // A 401 whose body came through ends as CURLE_OK, because OnBytes accepts that body; it passes
    // this switch and is told by its status.
    switch (code) {
        case CURLE_COULDNT_CONNECT:
            return osErrno == ECONNREFUSED ? StreamDown::Refused : StreamDown::Unreachable;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_OPERATION_TIMEDOUT:
            return StreamDown::Unreachable;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
            return StreamDown::TlsFailed;
        default:
            break;
    }
    if (status == 401) {
        detail = usedLogin ? "401: the login was refused" : "401: the server asks for a login";
        return StreamDown::WrongLogin;
    }
    if (status == 403) {
        detail = "403";
        return StreamDown::Forbidden;
    }
    if (status != 0) detail = "HTTP status " + std::to_string(status);
    return StreamDown::NotOurs;
}

}  // namespace

// libcurl's write callback, given body bytes cut at no particular place. Returning a count other
// than the one given makes libcurl end the transfer with a write error, so the verdict is noted
// before each return of 0.
size_t EventStreams::Impl::OnBytes(char* data, size_t size, size_t count, void* user) {
    Stream& s = *static_cast<Stream*>(user);
    const size_t bytes = size * count;
    if (!s.live) {
        long status = 0;
        char* type = nullptr;
        curl_easy_getinfo(s.easy, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(s.easy, CURLINFO_CONTENT_TYPE, &type);
        if (status != 200) return bytes;  // the body of a refusal: judged at the end
        // Compares just the 17 characters of text/event-stream, so a charset after them is
        // accepted.
        if (type == nullptr || std::string_view(type).substr(0, 17) != "text/event-stream") {
            s.verdict = StreamDown::NotOurs;
            return 0;  // ends the transfer
        }
        s.live = true;
        s.failures = 0;
        s.lastBytes = Clock::now();
        if (s.owner->callbacks.live) s.owner->callbacks.live(s.id);
    }
    s.lastBytes = Clock::now();
    // A line may be split over calls: of "data: a\nda" the loop takes "data: a" and leaves "da"
    // for the next bytes.
    s.pending.append(data, bytes);
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = s.pending.find('\n', start);
        if (end == std::string::npos) break;
        std::string_view line(s.pending.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!s.owner->TakeLine(s, line)) {
            s.verdict = StreamDown::NotOurs;
            return 0;
        }
        start = end + 1;
    }
    s.pending.erase(0, start);
    // TakeLine counts whole lines only; adding pending bounds a line whose newline never comes.
    if (s.pending.size() + s.eventBytes > kMostEventBytes) {
        s.verdict = StreamDown::NotOurs;
        return 0;
    }
    return bytes;
}

// One line of the stream; false when an event grows past the most taken.
bool EventStreams::Impl::TakeLine(Stream& s, std::string_view line) {
    if (line.empty()) {
        // An event without a data line is dropped, its name too, so a blank line after a comment
        // delivers nothing.
        if (s.hasData && callbacks.event) callbacks.event(s.id, s.eventName, s.eventData);
        s.eventName.clear();
        s.eventData.clear();
        s.hasData = false;
        s.eventBytes = 0;
        return true;
    }
    if (line.front() == ':') return true;  // a comment: the keep-alive
    const std::size_t colon = line.find(':');
    const std::string_view field = line.substr(0, colon);
    std::string_view value = colon == std::string_view::npos ? "" : line.substr(colon + 1);
    if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    s.eventBytes += line.size();
    if (s.eventBytes > kMostEventBytes) return false;
    if (field == "event") {
        s.eventName = value;
    } else if (field == "data") {
        // Lines "data: a" and "data: b" give "a\nb". hasData is asked, not eventData, since a
        // first value may be empty.
        if (s.hasData) s.eventData += '\n';
        s.eventData += value;
        s.hasData = true;
    }
    return true;  // id, retry and others: not used by our streams
}

// Begins an attempt, the first or a later one. What belongs to one attempt is cleared, but
// failures is kept, since Finish works out the pause from it. The easy handle must be outside the
// multi handle here, as it is when new or after Finish.
void EventStreams::Impl::Start(Stream& s) {
    s.retryAt.reset();
    s.live = false;
    s.verdict.reset();
    s.pending.clear();
    s.eventName.clear();
    s.eventData.clear();
    s.hasData = false;
    s.eventBytes = 0;
    if (s.easy == nullptr) s.easy = curl_easy_init();
    if (s.easy == nullptr) throw std::runtime_error("libcurl: cannot make a handle");
    CURL* e = s.easy;
    curl_easy_reset(e);
    curl_easy_setopt(e, CURLOPT_URL, s.target.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // A 302 is then just a status other than 200 and ends as NotOurs with "HTTP status 302".
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, kConnectMs);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, kSilentSeconds);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::OnBytes);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &s);
    curl_easy_setopt(e, CURLOPT_PRIVATE, &s);
    if (!s.target.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, s.target.caFile.c_str());
    // The bearer token wins when a user is given too.
    if (!s.target.bearerToken.empty()) {
        curl_easy_setopt(e, CURLOPT_HTTPAUTH, CURLAUTH_BEARER);
        curl_easy_setopt(e, CURLOPT_XOAUTH2_BEARER, s.target.bearerToken.c_str());
    } else if (!s.target.user.empty()) {
        curl_easy_setopt(e, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(e, CURLOPT_USERNAME, s.target.user.c_str());
        curl_easy_setopt(e, CURLOPT_PASSWORD, s.target.password.c_str());
    }
    curl_multi_add_handle(multi, e);
}

// Ends an attempt, either one libcurl reports done or a live stream that Run found silent. The
// down callback comes last, when retryAt is set and live is cleared, so the stream already counts
// as waiting.
void EventStreams::Impl::Finish(Stream& s, CURLcode code) {
    long status = 0, osErrno = 0;
    curl_easy_getinfo(s.easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(s.easy, CURLINFO_OS_ERRNO, &osErrno);
    curl_multi_remove_handle(multi, s.easy);
    std::string detail;
    const bool usedLogin = !s.target.bearerToken.empty() || !s.target.user.empty();
    StreamDown why = Classify(code, status, osErrno, s.live, usedLogin, detail);
    if (s.verdict == StreamDown::Silent) {
        why = StreamDown::Silent;
        detail = "nothing for " + std::to_string(s.target.silentAfter.count()) + " s";
    } else if (s.verdict) {
        why = *s.verdict;
        // OnBytes gives NotOurs both before and after going live; live tells which it was, so it
        // is cleared only further down.
        detail = s.live ? "a malformed or oversized event" : "the answer is no event stream";
    }
    if (!s.live) ++s.failures;
    // 1, 2, 4 ... 30 s after failures in a row; 1 s after a live stream ends.
    const unsigned shift = std::min(s.failures == 0 ? 0u : s.failures - 1, 5u);
    // The sixth failure in a row gives shift 5, thus 32 s, which kMostPause cuts to 30. The bound
    // on shift also keeps 1u << shift defined however long a host is down.
    const auto pause =
        std::min<std::chrono::seconds>(std::chrono::seconds(1u << shift), kMostPause);
    s.retryAt = Clock::now() + pause;
    s.live = false;
    if (callbacks.down) callbacks.down(s.id, why, detail);
}

EventStreams::EventStreams(StreamCallbacks callbacks) : impl_(std::make_unique<Impl>()) {
    GlobalInit();
    impl_->callbacks = std::move(callbacks);
    impl_->multi = curl_multi_init();
    if (impl_->multi == nullptr) throw std::runtime_error("libcurl: cannot make a multi handle");
}

// Each easy handle is taken out and freed before the multi handle goes, the order libcurl asks
// for. No down callback is made.
EventStreams::~EventStreams() {
    for (auto& s : impl_->streams) {
        if (s->easy == nullptr) continue;
        curl_multi_remove_handle(impl_->multi, s->easy);
        curl_easy_cleanup(s->easy);
    }
    curl_multi_cleanup(impl_->multi);
}

// The id is the index in streams; as no stream is removed, it stays unique.
int EventStreams::Add(StreamTarget target) {
    auto s = std::make_unique<Stream>();
    s->id = static_cast<int>(impl_->streams.size());
    s->target = std::move(target);
    s->owner = impl_.get();
    impl_->Start(*s);
    impl_->streams.push_back(std::move(s));
    return impl_->streams.back()->id;
}

void EventStreams::Run(std::chrono::milliseconds timeout) {
    // Wake for the first reconnect or silence due, whatever traffic there is.
    auto wait = timeout;
    const Clock::time_point now = Clock::now();
    for (const auto& s : impl_->streams) {
        if (!s->retryAt && !s->live) continue;
        const Clock::time_point at =
            s->retryAt ? *s->retryAt : s->lastBytes + s->target.silentAfter;
        const auto due = std::chrono::duration_cast<std::chrono::milliseconds>(at - now);
        // With a timeout of 500 ms and a reconnect due in 120, the wait is 120; one overdue by 5
        // gives 0.
        wait = std::max(std::chrono::milliseconds(0), std::min(wait, due));
    }
    curl_multi_poll(impl_->multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
    int running = 0;
    curl_multi_perform(impl_->multi, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(impl_->multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        Stream* s = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &s);
        // The result goes by value, since the message is no longer valid once Finish removes the
        // handle.
        if (s != nullptr) impl_->Finish(*s, message->data.result);
    }
    // After the traffic is read: a follower that was itself held up does not
    // take what waited for it for silence.
    const Clock::time_point after = Clock::now();
    for (auto& s : impl_->streams) {
        if (s->live && !s->retryAt && after - s->lastBytes >= s->target.silentAfter) {
            s->verdict = StreamDown::Silent;
            impl_->Finish(*s, CURLE_OPERATION_TIMEDOUT);
        }
        // Finish sets retryAt at least 1 s ahead, so a stream ended in this pass is not restarted
        // in it.
        if (s->retryAt && *s->retryAt <= after) impl_->Start(*s);
    }
}

// libcurl allows this call from another thread during a poll; with no poll waiting, the next one
// returns at once.
void EventStreams::Wake() {
    curl_multi_wakeup(impl_->multi);
}
