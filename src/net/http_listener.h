// A small HTTP listener on libmicrohttpd: a table of routes, each a path and
// the handler that answers it. libmicrohttpd does all of the protocol; a
// handler only says what to send. A reply may be a whole body (its own, or one
// shared by every client that asks in the same moment) or a stream the client
// reads as it is produced (Server-Sent Events, say).
//
// A few threads serve every connection over epoll, so thousands of clients fit
// and none of them can hold a thread: a client gets a short time to send its
// request, a stream with nothing to send is parked until it has, and a parked
// client that hangs up is let go at once. Only a Host header that names the
// listener is answered (see HttpListenerOptions), and every response the
// listener shapes carries the same safety headers.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct HttpRequest {
    std::string method;   // GET or HEAD; the listener answers others itself
    std::string path;     // without the query
    unsigned port = 0;    // the listener's
    bool secure = false;  // over TLS
    std::string peer;     // the client's address, numeric, without its port
    // A header of the request, or an argument of its query, by name; null when
    // there is none. Valid while the handler runs. Query arguments are only
    // percent-decoded ('+' stays '+'): a token in the address is taken as given.
    std::function<const char*(const char* name)> header = [](const char*) { return nullptr; };
    std::function<const char*(const char* name)> query = [](const char*) { return nullptr; };
};

// Wakes a parked stream: call it whenever the stream has more to give, or has
// ended. Safe from any thread at any time, also after the client has gone.
using HttpWake = std::function<void()>;

// Fills buffer with up to room bytes of the stream. Returns the count;
// kHttpStreamEnd when the stream is over; 0 when there is nothing yet: the
// listener then parks the connection, without a thread, until wake is called.
using HttpStreamReader = std::function<long(char* buffer, std::size_t room)>;
inline constexpr long kHttpStreamEnd = -1;

struct HttpReply {
    unsigned status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    // When set, sent instead of body, from this very buffer: many clients of
    // one large reply share it rather than each holding a copy.
    std::shared_ptr<const std::string> sharedBody;
    // When set, sent instead of either body, chunked. start is given the
    // stream's wake before the first read.
    HttpStreamReader stream;
    std::function<void(HttpWake wake)> start;
    // What a parked stream sends after a while with nothing (e.g. an SSE
    // comment), so that a client that went away is found out and proxies keep
    // the stream open. Empty: nothing.
    std::string keepAlive;
    // How long the stream may send nothing before keepAlive goes. A client
    // that knows the stream's pace can take a longer silence for a server gone
    // away, though no end of the connection reaches it.
    std::chrono::seconds keepAliveAfter{15};
    std::vector<std::pair<std::string, std::string>> headers;  // more headers to send
};

using HttpHandler = std::function<HttpReply(const HttpRequest& request)>;

struct HttpRoute {
    std::string path;  // matched exactly
    HttpHandler handler;
};

// What a listener serves TLS with: a certificate chain and its key, both PEM,
// and the lowest protocol version it accepts (1.2, or 1.3 only).
struct HttpTls {
    std::string certificatePem;
    std::string keyPem;
    bool tls13Only = false;
};

struct HttpListenerOptions {
    // Host names the listener answers to besides its own numeric address (and
    // "localhost" when that is a loopback address): the names a proxy or DNS
    // gives it. Any other Host is refused with 421, so a page of another site
    // cannot reach the listener through a name it points at this address.
    std::vector<std::string> names;
    // When set, the listener speaks only HTTPS.
    std::optional<HttpTls> tls;
};

// Whether the HTTP library was built with TLS.
bool HttpListenerCanServeTls();

struct HttpListener;

// "PORT" and ":PORT" mean 127.0.0.1:PORT; otherwise "ADDRESS:PORT" with a
// numeric IPv4 address or "[IPv6]:PORT". Port 0 takes any free port.
bool ParseListenAddress(const std::string& text, sockaddr_storage& address, socklen_t& length,
                        std::string& error);

// Starts serving on its own threads. Null with error set when the address is
// bad or cannot be bound.
std::unique_ptr<HttpListener, void (*)(HttpListener*)> StartHttpListener(
    const std::string& address, std::vector<HttpRoute> routes, std::string& error,
    const HttpListenerOptions& options = {});

// The port it is bound to (the one chosen, when asked for 0).
unsigned HttpListenerPort(const HttpListener& listener);
// The address and port as a URL's host part, e.g. 127.0.0.1:9464 or [::1]:9464.
std::string HttpListenerHost(const HttpListener& listener);

// How many connections it takes at once, in all and from one address other
// than a loopback one (a loopback address, which may be a proxy speaking for
// many clients, may hold up to half of the whole; no address more than
// that), and how long a client has to send a whole request.
unsigned HttpListenerConnectionLimit(const HttpListener& listener);
// How many connections are open now.
std::size_t HttpListenerConnectionCount(HttpListener& listener);
inline constexpr unsigned kHttpPerAddressLimit = 64;
inline constexpr unsigned kHttpRequestSeconds = 10;
