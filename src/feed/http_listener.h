// A small HTTP listener on libmicrohttpd: a table of routes, each a path and
// the handler that answers it. libmicrohttpd does all of the protocol; a
// handler only says what to send. A reply may be a whole body or a stream the
// client reads as it is produced (Server-Sent Events, say), so routes of
// either kind can be added beside /metrics. Every response carries the same
// safety headers (a content policy of 'self', nosniff, no referrer).
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct HttpRequest {
    std::string method;  // GET or HEAD; the listener answers others itself
    std::string path;    // without the query
    // A header of the request, or an argument of its query, by name; null when
    // there is none. Valid while the handler runs.
    std::function<const char*(const char* name)> header = [](const char*) { return nullptr; };
    std::function<const char*(const char* name)> query = [](const char*) { return nullptr; };
};

// Fills buffer with up to room bytes of the stream from position on. Returns
// the count; 0 is not allowed (wait inside instead: each connection has a
// thread of its own); kHttpStreamEnd when the stream is over.
using HttpStreamReader =
    std::function<long(std::uint64_t position, char* buffer, std::size_t room)>;
inline constexpr long kHttpStreamEnd = -1;

struct HttpReply {
    unsigned status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    HttpStreamReader stream;  // when set, sent instead of body, chunked
    std::vector<std::pair<std::string, std::string>> headers;  // more headers to send
};

using HttpHandler = std::function<HttpReply(const HttpRequest& request)>;

struct HttpRoute {
    std::string path;  // matched exactly
    HttpHandler handler;
};

struct HttpListener;

// "PORT" and ":PORT" mean 127.0.0.1:PORT; otherwise "ADDRESS:PORT" with a
// numeric IPv4 address or "[IPv6]:PORT". Port 0 takes any free port.
bool ParseListenAddress(const std::string& text, sockaddr_storage& address, socklen_t& length,
                        std::string& error);

// Starts serving on its own threads. Null with error set when the address is
// bad or cannot be bound.
std::unique_ptr<HttpListener, void (*)(HttpListener*)> StartHttpListener(
    const std::string& address, std::vector<HttpRoute> routes, std::string& error);

// The port it is bound to (the one chosen, when asked for 0).
unsigned HttpListenerPort(const HttpListener& listener);
// The address and port as a URL's host part, e.g. 127.0.0.1:9464 or [::1]:9464.
std::string HttpListenerHost(const HttpListener& listener);
