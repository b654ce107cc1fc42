#include "net/http_listener.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "net/http_host.h"
#include "net/http_peer.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned kIdleTimeoutSeconds = 30;  // a client that takes nothing of its reply
constexpr std::size_t kStreamBlock = 4096;
constexpr unsigned kThreads = 4;
// Each connection holds one descriptor and at most this much of the
// library's memory (its request's headers, the block of a stream).
constexpr std::size_t kConnectionMemory = 16 * 1024;
constexpr unsigned kMostConnections = 8192;
constexpr unsigned kDescriptorsKept = 64;  // for the file, the log, a broker

// Whether a stream's connection is parked, and what should wake it. Shared by
// the stream's reader and whoever wakes it, which may outlive the connection.
struct StreamWaker {
    std::mutex mutex;
    MHD_Connection* connection = nullptr;
    bool parked = false;
    bool wakeCame = false;  // a wake while not parked: read again before parking
    bool keepAliveDue = false;
    std::chrono::seconds keepAliveAfter{15};  // the reply's
    bool clientGone = false;
    bool stopping = false;
    bool closed = false;  // the connection is over: waking does nothing
    Clock::time_point lastSent = Clock::now();

    void Wake() {
        std::lock_guard lock(mutex);
        if (closed) return;
        if (!parked) {
            wakeCame = true;
            return;
        }
        parked = false;
        MHD_resume_connection(connection);
    }
};

struct Stream {
    HttpStreamReader reader;
    std::string keepAlive;
    std::shared_ptr<StreamWaker> waker;
};

}  // namespace

// One client's connection, from the library's first word of it to its last.
struct HttpConnection {
    MHD_Connection* mhd = nullptr;
    int fd = -1;
    sockaddr_storage peer{};
    ListenerNames names;  // what its Host may say
    // Receiving a request (until deadline) or answering one.
    // Written by the library's threads, read by the watch.
    std::atomic<bool> receiving{true};
    std::atomic<Clock::rep> deadline{0};
    bool cut = false;
    // The request being received: the address as sent, and its arguments.
    std::string uri;
    std::vector<std::pair<std::string, std::string>> arguments;
    bool announced = false;
    std::shared_ptr<StreamWaker> stream;
    bool watched = false;  // its descriptor is in the hang-up watch
};

struct HttpListener {
    std::vector<HttpRoute> routes;
    HttpListenerOptions options;
    MHD_Daemon* daemon = nullptr;
    sockaddr_storage address{};
    socklen_t addressLength = 0;
    std::atomic<unsigned> port{0};
    unsigned connectionLimit = 0;
    std::atomic<bool> starting{true};
    // Failed TLS handshakes: one line a second at most, with a count of the
    // rest, since anyone who can reach the port can make one per connection.
    std::mutex handshakeMutex;
    Clock::time_point lastHandshakeLine{};
    std::uint64_t handshakesLeftOut = 0;
    std::optional<PeerLimit> peers;  // set once the connection limit is known

    std::mutex mutex;  // the connections and the watch
    std::unordered_map<MHD_Connection*, HttpConnection*> connections;
    std::unordered_map<int, HttpConnection*> byDescriptor;
    int epoll = -1;
    int stopEvent = -1;
    std::thread watch;
};

namespace {

// The library's own messages. None while it starts: a failed start is
// reported by the caller in its own words, where the library's would speak of
// "port 0" (the address goes in whole). After that, each as a line of the
// program's on standard error, where a daemon's log collects it.
// What the library says when the listener itself ends a connection: a
// stream whose client hung up, a client cut off for sending its request too
// slowly. Both are the listener's intent, one line a client would only flood
// the log.
constexpr const char* kOwnEndings[] = {
    "Closing connection (application error generating response)",
    "Connection socket is closed when reading request due to the error",
};

// What the library says for every TLS handshake that fails: plain HTTP to
// the port, a client with only older versions, a client that gave up.
constexpr const char* kHandshakeFailed = "Error: received handshake message out of context";

void LogHandshakeFailure(HttpListener& listener) {
    std::lock_guard lock(listener.handshakeMutex);
    const auto now = Clock::now();
    if (listener.lastHandshakeLine != Clock::time_point{} &&
        now - listener.lastHandshakeLine < std::chrono::seconds(1)) {
        ++listener.handshakesLeftOut;
        return;
    }
    listener.lastHandshakeLine = now;
    const std::uint64_t more = std::exchange(listener.handshakesLeftOut, 0);
    std::fprintf(
        stderr,
        "%s: listener: a client's TLS handshake failed (plain HTTP, or no TLS version "
        "or cipher taken here)%s\n",
        program_invocation_short_name,
        more == 0 ? "" : (" (" + std::to_string(more) + " more since the last such line)").c_str());
}

void LogLibraryMessage(void* context, const char* format, va_list args) {
    auto* listener = static_cast<HttpListener*>(context);
    if (listener->starting) return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    for (const char* ending : kOwnEndings) {
        if (std::strncmp(text, ending, std::strlen(ending)) == 0) return;
    }
    if (std::strncmp(text, kHandshakeFailed, std::strlen(kHandshakeFailed)) == 0) {
        LogHandshakeFailure(*listener);
        return;
    }
    std::size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
    std::fprintf(stderr, "%s: listener: %.*s\n", program_invocation_short_name,
                 static_cast<int>(length), text);
}

MHD_Result Queue(HttpConnection* state, MHD_Connection* connection, unsigned status,
                 MHD_Response* response) {
    if (response == nullptr) return MHD_NO;
    // On every response, errors included: the page may load nothing from
    // elsewhere and be framed by no one, no type is guessed, and no address
    // leaks in a Referer.
    MHD_add_response_header(response, "Content-Security-Policy",
                            "default-src 'self'; frame-ancestors 'none'");
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
    const MHD_Result result = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
    if (result == MHD_YES && state != nullptr) state->receiving = false;
    return result;
}

using HeaderList = std::vector<std::pair<std::string, std::string>>;

void AddHeaders(MHD_Response* response, const std::string& type, const HeaderList& headers) {
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type.c_str());
    for (const auto& [name, value] : headers) {
        MHD_add_response_header(response, name.c_str(), value.c_str());
    }
}

MHD_Result QueueText(HttpConnection* state, MHD_Connection* connection, unsigned status,
                     const std::string& text) {
    MHD_Response* response = MHD_create_response_from_buffer(
        text.size(), const_cast<char*>(text.data()), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) return MHD_NO;
    AddHeaders(response, "text/plain; charset=utf-8", {});
    return Queue(state, connection, status, response);
}

// An answer after which the connection is closed.
MHD_Result QueueClosing(HttpConnection* state, MHD_Connection* connection, unsigned status,
                        const std::string& text) {
    MHD_Response* response = MHD_create_response_from_buffer(
        text.size(), const_cast<char*>(text.data()), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) return MHD_NO;
    AddHeaders(response, "text/plain; charset=utf-8", {{MHD_HTTP_HEADER_CONNECTION, "close"}});
    return Queue(state, connection, status, response);
}

struct FramingHeaders {
    unsigned hosts = 0;
    bool length = false;
    bool transferEncoding = false;
};

MHD_Result CountFramingHeader(void* cls, MHD_ValueKind /*kind*/, const char* key,
                              const char* /*value*/) {
    auto* seen = static_cast<FramingHeaders*>(cls);
    if (key == nullptr) return MHD_YES;
    if (strcasecmp(key, MHD_HTTP_HEADER_HOST) == 0) ++seen->hosts;
    if (strcasecmp(key, MHD_HTTP_HEADER_CONTENT_LENGTH) == 0) seen->length = true;
    if (strcasecmp(key, MHD_HTTP_HEADER_TRANSFER_ENCODING) == 0) seen->transferEncoding = true;
    return MHD_YES;
}

// Why a request is refused before it is read on, or null: both a length and a
// transfer encoding (a proxy may take the one, the library takes the other,
// and the rest is read as a second request), or more than one Host (the
// library's look-up gives the first, a proxy may have routed by another).
const char* AmbiguousRequest(MHD_Connection* connection) {
    FramingHeaders seen;
    MHD_get_connection_values(connection, MHD_HEADER_KIND, &CountFramingHeader, &seen);
    if (seen.length && seen.transferEncoding)
        return "A request may not carry both Transfer-Encoding and Content-Length.\n";
    if (seen.hosts > 1) return "A request may carry one Host header only.\n";
    return nullptr;
}

void FreeSharedBody(void* cls) {
    delete static_cast<std::shared_ptr<const std::string>*>(cls);
}

ssize_t ReadStream(void* cls, std::uint64_t /*position*/, char* buffer, std::size_t room) {
    auto* stream = static_cast<Stream*>(cls);
    StreamWaker& waker = *stream->waker;
    for (;;) {
        {
            std::lock_guard lock(waker.mutex);
            if (waker.clientGone || waker.stopping) return MHD_CONTENT_READER_END_WITH_ERROR;
            waker.wakeCame = false;
        }
        const long n = stream->reader(buffer, room);
        if (n == kHttpStreamEnd) return MHD_CONTENT_READER_END_OF_STREAM;
        if (n < 0) return MHD_CONTENT_READER_END_WITH_ERROR;
        std::lock_guard lock(waker.mutex);
        if (n > 0) {
            waker.lastSent = Clock::now();
            waker.keepAliveDue = false;
            return static_cast<ssize_t>(n);
        }
        if (waker.wakeCame) continue;  // more came while it looked: look again
        if (waker.keepAliveDue) {
            waker.keepAliveDue = false;
            waker.lastSent = Clock::now();
            if (!stream->keepAlive.empty() && room >= stream->keepAlive.size()) {
                stream->keepAlive.copy(buffer, stream->keepAlive.size());
                return static_cast<ssize_t>(stream->keepAlive.size());
            }
        }
        // Nothing to send: off the event loop until a wake, costing no thread.
        MHD_suspend_connection(waker.connection);
        waker.parked = true;
        return 0;
    }
}

void FreeStream(void* cls) {
    delete static_cast<Stream*>(cls);
}

// Puts a stream's descriptor in the watch for a client that hangs up: the
// library does not look at a parked connection.
void WatchStream(HttpListener& listener, HttpConnection& state,
                 std::shared_ptr<StreamWaker> waker) {
    std::lock_guard lock(listener.mutex);
    state.stream = std::move(waker);
    if (state.watched) return;
    epoll_event event{};
    event.events = EPOLLRDHUP;
    event.data.fd = state.fd;
    if (epoll_ctl(listener.epoll, EPOLL_CTL_ADD, state.fd, &event) == 0) state.watched = true;
}

MHD_Result QueueReply(HttpListener& listener, HttpConnection* state, MHD_Connection* connection,
                      HttpReply& reply) {
    MHD_Response* response = nullptr;
    if (reply.stream) {
        auto waker = std::make_shared<StreamWaker>();
        waker->connection = connection;
        waker->keepAliveAfter = reply.keepAliveAfter;
        auto* stream = new Stream{std::move(reply.stream), std::move(reply.keepAlive), waker};
        response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, kStreamBlock, ReadStream,
                                                     stream, FreeStream);
        if (response == nullptr) {
            delete stream;
            return MHD_NO;
        }
        MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-cache");
        if (state != nullptr) {
            WatchStream(listener, *state, waker);
        }
        if (reply.start) reply.start([waker] { waker->Wake(); });
    } else if (reply.sharedBody) {
        auto* held = new std::shared_ptr<const std::string>(std::move(reply.sharedBody));
        response = MHD_create_response_from_buffer_with_free_callback_cls(
            (*held)->size(), const_cast<char*>((*held)->data()), FreeSharedBody, held);
        if (response == nullptr) {
            delete held;
            return MHD_NO;
        }
    } else {
        response = MHD_create_response_from_buffer(
            reply.body.size(), const_cast<char*>(reply.body.data()), MHD_RESPMEM_MUST_COPY);
        if (response == nullptr) return MHD_NO;
    }
    AddHeaders(response, reply.contentType, reply.headers);
    return Queue(state, connection, reply.status, response);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// %XX only: a '+' in an address is a '+' (form decoding would make it a space).
// %00 stays as it came: a handler takes an argument as C text, which a NUL
// would cut short ("2027-01-04%00x" would pass for a date).
std::string PercentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() + 0 && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0 && (text[i + 1] != '0' || text[i + 2] != '0')) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

void ParseArguments(HttpConnection& state) {
    state.arguments.clear();
    const std::size_t mark = state.uri.find('?');
    if (mark == std::string::npos) return;
    std::string_view query = std::string_view(state.uri).substr(mark + 1);
    if (const std::size_t hash = query.find('#'); hash != std::string_view::npos)
        query = query.substr(0, hash);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const std::size_t equals = pair.find('=');
        if (!pair.empty()) {
            state.arguments.emplace_back(PercentDecoded(pair.substr(0, equals)),
                                         equals == std::string_view::npos
                                             ? std::string()
                                             : PercentDecoded(pair.substr(equals + 1)));
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
}

Clock::rep DeadlineFromNow() {
    return (Clock::now() + std::chrono::seconds(kHttpRequestSeconds)).time_since_epoch().count();
}

HttpConnection* StateOf(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info != nullptr ? static_cast<HttpConnection*>(info->socket_context) : nullptr;
}

// Called with the request's address as the client sent it, before the
// library decodes it: the query is kept whole for the handler.
void* TakeUri(void* /*cls*/, const char* uri, MHD_Connection* connection) {
    HttpConnection* state = StateOf(connection);
    if (state == nullptr) return nullptr;
    state->uri = uri != nullptr ? uri : "";
    state->announced = false;
    ParseArguments(*state);
    return state;
}

MHD_Result Answer(void* cls, MHD_Connection* connection, const char* url, const char* method,
                  const char* version, const char* /*upload*/, std::size_t* uploadSize,
                  void** connectionState) {
    auto* listener = static_cast<HttpListener*>(cls);
    auto* state = static_cast<HttpConnection*>(*connectionState);
    // The first call only announces the request; answer on the second, when
    // any body the client sent has been taken in.
    if (state == nullptr) {
        // Every connection has its state from its start; without one it
        // cannot be checked, so it is not served.
        return QueueText(nullptr, connection, MHD_HTTP_INTERNAL_SERVER_ERROR,
                         "The listener lost track of this connection.\n");
    }
    if (!state->announced) {
        state->announced = true;
        // Before any body is read: a request that a proxy in front could
        // frame or route otherwise than this listener does is not answered
        // at all, and nothing after it on the connection is read.
        if (const char* why = AmbiguousRequest(connection)) {
            return QueueClosing(state, connection, MHD_HTTP_BAD_REQUEST, why);
        }
        return MHD_YES;
    }
    if (*uploadSize != 0) {
        *uploadSize = 0;  // a GET with a body: ignore the body
        return MHD_YES;
    }
    // The request is in whole: the time it was given ends here, and what the
    // listener takes to answer is not held against the client.
    state->receiving = false;
    const char* host = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Host");
    if (host == nullptr) {
        // HTTP/1.0 may leave it out; HTTP/1.1 must send it.
        if (std::strcmp(version, MHD_HTTP_VERSION_1_0) != 0)
            return QueueText(state, connection, MHD_HTTP_BAD_REQUEST,
                             "An HTTP/1.1 request needs a Host header.\n");
    } else if (!HostNamesListener(host, state->names)) {
        return QueueText(state, connection, 421,
                         "This listener does not answer to that host name.\n");
    }
    const std::string verb = method;
    if (verb != MHD_HTTP_METHOD_GET && verb != MHD_HTTP_METHOD_HEAD) {
        MHD_Response* response =
            MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
        if (response != nullptr)
            MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
        return Queue(state, connection, MHD_HTTP_METHOD_NOT_ALLOWED, response);
    }
    HttpRequest request{verb, url, listener->port, listener->options.tls.has_value(),
                        PeerAddressText(reinterpret_cast<const sockaddr*>(&state->peer))};
    request.header = [connection](const char* name) {
        return MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
    };
    request.query = [state](const char* name) -> const char* {
        for (const auto& [key, value] : state->arguments) {
            if (key == name) return value.c_str();
        }
        return nullptr;
    };
    for (const HttpRoute& route : listener->routes) {
        if (route.path != request.path) continue;
        HttpReply reply = route.handler(request);
        return QueueReply(*listener, state, connection, reply);
    }
    return QueueText(state, connection, MHD_HTTP_NOT_FOUND, "not found\n");
}

// A request over (answered, or the client gone): the connection may carry
// another, which gets the same time to come in whole.
void RequestDone(void* cls, MHD_Connection* /*connection*/, void** connectionState,
                 MHD_RequestTerminationCode /*code*/) {
    auto* state = static_cast<HttpConnection*>(*connectionState);
    if (state == nullptr) return;
    auto* listener = static_cast<HttpListener*>(cls);
    std::lock_guard lock(listener->mutex);
    state->stream.reset();
    state->deadline = DeadlineFromNow();
    state->receiving = true;
}

MHD_Result MayConnect(void* cls, const sockaddr* address, socklen_t /*length*/) {
    return static_cast<HttpListener*>(cls)->peers->MayConnect(address) ? MHD_YES : MHD_NO;
}

void ConnectionEvent(void* cls, MHD_Connection* connection, void** socketContext,
                     MHD_ConnectionNotificationCode code) {
    auto* listener = static_cast<HttpListener*>(cls);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        auto* state = new HttpConnection;
        state->mhd = connection;
        if (const auto* info =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD))
            state->fd = info->connect_fd;
        if (const auto* info =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS)) {
            std::memcpy(&state->peer, info->client_addr,
                        info->client_addr->sa_family == AF_INET6 ? sizeof(sockaddr_in6)
                                                                 : sizeof(sockaddr_in));
        }
        // The address the client reached: on 0.0.0.0 that is the one its
        // Host may name.
        sockaddr_storage local{};
        socklen_t length = sizeof local;
        if (state->fd >= 0 &&
            getsockname(state->fd, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
            state->names.address = PeerAddressText(reinterpret_cast<sockaddr*>(&local));
            state->names.loopback = IsLoopbackPeer(reinterpret_cast<sockaddr*>(&local));
        }
        state->names.port = listener->port;
        state->names.names = listener->options.names;
        state->deadline = DeadlineFromNow();
        listener->peers->Opened(reinterpret_cast<sockaddr*>(&state->peer));
        *socketContext = state;
        std::lock_guard lock(listener->mutex);
        listener->connections[connection] = state;
        if (state->fd >= 0) listener->byDescriptor[state->fd] = state;
        return;
    }
    auto* state = static_cast<HttpConnection*>(*socketContext);
    if (state == nullptr) return;
    {
        std::lock_guard lock(listener->mutex);
        if (state->watched) epoll_ctl(listener->epoll, EPOLL_CTL_DEL, state->fd, nullptr);
        listener->connections.erase(connection);
        listener->byDescriptor.erase(state->fd);
    }
    if (const std::shared_ptr<StreamWaker> waker = state->stream) {
        std::lock_guard lock(waker->mutex);
        waker->closed = true;
    }
    listener->peers->Closed(reinterpret_cast<sockaddr*>(&state->peer));
    *socketContext = nullptr;
    delete state;
}

// The watch: once a second it cuts a client that has not sent its request in
// time and sends a quiet stream its keep-alive; at once it ends a parked
// stream whose client hung up.
void Watch(HttpListener* listener) {
    epoll_event events[64];
    std::vector<std::shared_ptr<StreamWaker>> toWake;
    for (;;) {
        const int n = epoll_wait(listener->epoll, events, 64, 1000);
        toWake.clear();
        {
            std::lock_guard lock(listener->mutex);
            for (int i = 0; i < n; ++i) {
                if (events[i].data.fd == listener->stopEvent) return;
                const auto found = listener->byDescriptor.find(events[i].data.fd);
                if (found == listener->byDescriptor.end()) continue;
                HttpConnection* state = found->second;
                // Once is enough: the stream ends when the library next reads it.
                epoll_ctl(listener->epoll, EPOLL_CTL_DEL, state->fd, nullptr);
                state->watched = false;
                if (state->stream) {
                    std::lock_guard streamLock(state->stream->mutex);
                    state->stream->clientGone = true;
                    toWake.push_back(state->stream);
                }
            }
            const auto now = Clock::now();
            for (auto& [connection, state] : listener->connections) {
                if (state->receiving && !state->cut && state->fd >= 0 &&
                    now.time_since_epoch().count() > state->deadline) {
                    // The library then sees the connection end and frees it.
                    shutdown(state->fd, SHUT_RDWR);
                    state->cut = true;
                }
                if (state->stream) {
                    StreamWaker& waker = *state->stream;
                    std::lock_guard streamLock(waker.mutex);
                    if (waker.parked && now - waker.lastSent >= waker.keepAliveAfter) {
                        waker.keepAliveDue = true;
                        toWake.push_back(state->stream);
                    }
                }
            }
        }
        // Outside the lock: waking calls into the library, which may be
        // telling of a connection's end under its own lock at that moment.
        for (const auto& waker : toWake) waker->Wake();
    }
}

bool ParsePort(const std::string& text, unsigned& port) {
    if (text.empty()) return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), port);
    return result.ec == std::errc{} && result.ptr == text.data() + text.size() && port <= 65535;
}

// Every parked stream let go, so that the library can be stopped (it may not
// be with a connection suspended).
void EndStreams(HttpListener* listener) {
    std::vector<std::shared_ptr<StreamWaker>> streams;
    {
        std::lock_guard lock(listener->mutex);
        for (auto& [connection, state] : listener->connections) {
            if (state->stream) streams.push_back(state->stream);
        }
    }
    for (const auto& waker : streams) {
        {
            std::lock_guard lock(waker->mutex);
            waker->stopping = true;
        }
        waker->Wake();
    }
    // They end at the library's next look; bounded in case one is stuck.
    for (int i = 0; i < 2000; ++i) {
        bool anyParked = false;
        for (const auto& waker : streams) {
            std::lock_guard lock(waker->mutex);
            anyParked = anyParked || (waker->parked && !waker->closed);
        }
        if (!anyParked) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void Destroy(HttpListener* listener) {
    if (listener == nullptr) return;
    if (listener->daemon != nullptr) {
        EndStreams(listener);
        MHD_stop_daemon(listener->daemon);
    }
    if (listener->watch.joinable()) {
        const std::uint64_t one = 1;
        if (write(listener->stopEvent, &one, sizeof one) < 0) {
        }
        listener->watch.join();
    }
    if (listener->epoll >= 0) close(listener->epoll);
    if (listener->stopEvent >= 0) close(listener->stopEvent);
    delete listener;
}

// Thousands of clients need thousands of descriptors: the soft limit goes up
// to the hard one, and the connections taken stay within what is left.
unsigned RaiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        getrlimit(RLIMIT_NOFILE, &limit);
    }
    const rlim_t soft = limit.rlim_cur;
    if (soft <= 2 * kDescriptorsKept) return kDescriptorsKept;
    return static_cast<unsigned>(std::min<rlim_t>(kMostConnections, soft - kDescriptorsKept));
}

}  // namespace

bool ParseListenAddress(const std::string& text, sockaddr_storage& address, socklen_t& length,
                        std::string& error) {
    std::string host = "127.0.0.1";
    std::string portText = text;
    if (const auto colon = text.rfind(':'); colon != std::string::npos) {
        host = text.substr(0, colon);
        portText = text.substr(colon + 1);
        if (host.empty()) host = "127.0.0.1";
    }
    unsigned port = 0;
    if (!ParsePort(portText, port)) {
        error = "--listen " + text + ": the port must be a number from 0 to 65535";
        return false;
    }
    address = {};
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        if (inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &v6->sin6_addr) == 1) {
            length = sizeof *v6;
            return true;
        }
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
            length = sizeof *v4;
            return true;
        }
    }
    error = "--listen " + text +
            ": the address must be numeric, as 127.0.0.1:9464, 0.0.0.0:9464 or [::1]:9464";
    return false;
}

std::unique_ptr<HttpListener, void (*)(HttpListener*)> StartHttpListener(
    const std::string& address, std::vector<HttpRoute> routes, std::string& error,
    const HttpListenerOptions& options) {
    std::unique_ptr<HttpListener, void (*)(HttpListener*)> listener(new HttpListener, Destroy);
    listener->routes = std::move(routes);
    listener->options = options;
    if (!ParseListenAddress(address, listener->address, listener->addressLength, error)) {
        return {nullptr, Destroy};
    }
    listener->connectionLimit = RaiseDescriptorLimit();
    listener->peers.emplace(kHttpPerAddressLimit, listener->connectionLimit);
    listener->epoll = epoll_create1(EPOLL_CLOEXEC);
    listener->stopEvent = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event stop{};
    stop.events = EPOLLIN;
    stop.data.fd = listener->stopEvent;
    if (listener->epoll < 0 || listener->stopEvent < 0 ||
        epoll_ctl(listener->epoll, EPOLL_CTL_ADD, listener->stopEvent, &stop) != 0) {
        error = "--listen " + address + ": cannot watch connections (" + std::strerror(errno) + ")";
        return {nullptr, Destroy};
    }
    // Bound before the library's threads start, so that the connections'
    // checks read a port that no longer changes.
    const bool v6 = listener->address.ss_family == AF_INET6;
    listener->port = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&listener->address)->sin6_port
                              : reinterpret_cast<sockaddr_in*>(&listener->address)->sin_port);
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME |
                     MHD_USE_ERROR_LOG;
    if (v6) flags |= MHD_USE_IPv6;
    // [::] is every address of the host, IPv4 ones included: the library
    // would otherwise mark the socket IPv6-only. IPv4 clients then come as
    // ::ffff:a.b.c.d, which the limits and the Host check take as a.b.c.d.
    if (v6 && IN6_IS_ADDR_UNSPECIFIED(
                  &reinterpret_cast<const sockaddr_in6*>(&listener->address)->sin6_addr))
        flags |= MHD_USE_DUAL_STACK;
    // TLS's settings go in as a list, present or not; the library keeps
    // pointers to the texts, which live in the listener as long as it does.
    std::vector<MHD_OptionItem> tls;
    if (listener->options.tls) {
        const HttpTls& material = *listener->options.tls;
        flags |= MHD_USE_TLS;
        tls.push_back(
            {MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(material.certificatePem.c_str())});
        tls.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(material.keyPem.c_str())});
        tls.push_back(
            {MHD_OPTION_HTTPS_PRIORITIES, 0,
             const_cast<char*>(material.tls13Only ? "NORMAL:-VERS-ALL:+VERS-TLS1.3"
                                                  : "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2")});
    }
    tls.push_back({MHD_OPTION_END, 0, nullptr});
    errno = 0;
    listener->daemon = MHD_start_daemon(
        flags, 0, &MayConnect, listener.get(), &Answer, listener.get(), MHD_OPTION_SOCK_ADDR,
        reinterpret_cast<sockaddr*>(&listener->address), MHD_OPTION_THREAD_POOL_SIZE, kThreads,
        MHD_OPTION_CONNECTION_LIMIT, listener->connectionLimit, MHD_OPTION_CONNECTION_TIMEOUT,
        kIdleTimeoutSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,
        MHD_OPTION_URI_LOG_CALLBACK, &TakeUri, listener.get(), MHD_OPTION_NOTIFY_COMPLETED,
        &RequestDone, listener.get(), MHD_OPTION_NOTIFY_CONNECTION, &ConnectionEvent,
        listener.get(), MHD_OPTION_EXTERNAL_LOGGER, &LogLibraryMessage, listener.get(),
        MHD_OPTION_ARRAY, tls.data(), MHD_OPTION_END);
    listener->starting = false;
    if (listener->daemon == nullptr) {
        error = "--listen " + address + ": cannot listen there" +
                (errno != 0 ? std::string(" (") + std::strerror(errno) + ")" : std::string());
        return {nullptr, Destroy};
    }
    const MHD_DaemonInfo* info = MHD_get_daemon_info(listener->daemon, MHD_DAEMON_INFO_BIND_PORT);
    listener->port = info != nullptr ? info->port : 0;
    listener->watch = std::thread(Watch, listener.get());
    return listener;
}

bool HttpListenerCanServeTls() {
    return MHD_is_feature_supported(MHD_FEATURE_TLS) == MHD_YES;
}

unsigned HttpListenerPort(const HttpListener& listener) {
    return listener.port;
}

unsigned HttpListenerConnectionLimit(const HttpListener& listener) {
    return listener.connectionLimit;
}

std::size_t HttpListenerConnectionCount(HttpListener& listener) {
    std::lock_guard lock(listener.mutex);
    return listener.connections.size();
}

std::string HttpListenerHost(const HttpListener& listener) {
    char text[INET6_ADDRSTRLEN] = "";
    if (listener.address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&listener.address);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        return "[" + std::string(text) + "]:" + std::to_string(listener.port);
    }
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&listener.address);
    inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(listener.port);
}
