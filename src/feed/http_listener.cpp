/*
 * Answers HTTP requests from a table of routes, with libmicrohttpd running a thread for each
 * connection. StartHttpListener parses the address, starts the daemon and returns an owner whose
 * deleter stops it. The library then calls Answer on the connection threads; it finds the route,
 * runs its handler, and sends the reply whole through QueueText or piece by piece through
 * ReadStream. The routes are set before the daemon starts and only read afterwards, so Answer
 * takes no lock, but handlers can run at the same time on several threads.
 */
#include "feed/http_listener.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>

#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// The library holds a plain pointer to this as the context of Answer and LogLibraryMessage, so it
// must stay at one address and outlive the daemon.
struct HttpListener {
    std::vector<HttpRoute> routes;
    MHD_Daemon* daemon = nullptr;
    sockaddr_storage address{};
    socklen_t addressLength = 0;
    unsigned port = 0;
    bool starting = true;
};

namespace {

// The library's own messages. None while it starts: a failed start is
// reported by the caller in its own words, where the library's would speak of
// "port 0" (the address goes in whole). After that, each as a line of the
// program's on standard error, where a daemon's log collects it.
void LogLibraryMessage(void* context, const char* format, va_list args) {
    if (static_cast<const HttpListener*>(context)->starting) return;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    // The format below ends the line itself, so line breaks at the end of the message are left
    // off: "abc\n" has length 4 and prints 3 characters.
    std::size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
    std::fprintf(stderr, "%s: listener: %.*s\n", program_invocation_short_name,
                 static_cast<int>(length), text);
}

// Enough for the clients a status feed has; each connection holds a thread.
constexpr unsigned kConnectionLimit = 64;
constexpr unsigned kIdleTimeoutSeconds = 30;
constexpr std::size_t kStreamBlock = 4096;

// Takes over the caller's reference to response. The library keeps its own while it sends, so the
// destroy below drops only ours, and callers must not use response afterwards. A null response,
// from a failed creation, becomes MHD_NO, on which the library closes the connection.
MHD_Result Queue(MHD_Connection* connection, unsigned status, MHD_Response* response) {
    if (response == nullptr) return MHD_NO;
    // On every response, errors included: the page may load nothing from
    // elsewhere, no type is guessed, and no address leaks in a Referer.
    MHD_add_response_header(response, "Content-Security-Policy", "default-src 'self'");
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
    const MHD_Result result = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
    return result;
}

using HeaderList = std::vector<std::pair<std::string, std::string>>;

void AddHeaders(MHD_Response* response, const HeaderList& headers) {
    for (const auto& [name, value] : headers) {
        MHD_add_response_header(response, name.c_str(), value.c_str());
    }
}

MHD_Result QueueText(MHD_Connection* connection, unsigned status, const std::string& text,
                     const char* type = "text/plain; charset=utf-8",
                     const HeaderList& headers = {}) {
    // The library must copy the text: the body belongs to Answer's local reply, which is gone
    // before the sending is done.
    MHD_Response* response = MHD_create_response_from_buffer(
        text.size(), const_cast<char*>(text.data()), MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
    AddHeaders(response, headers);
    return Queue(connection, status, response);
}

// Passes the library's request for more bytes on to the route's reader. kHttpStreamEnd ends the
// stream normally; any other negative count ends it as an error.
ssize_t ReadStream(void* cls, std::uint64_t position, char* buffer, std::size_t room) {
    auto* reader = static_cast<HttpStreamReader*>(cls);
    const long n = (*reader)(position, buffer, room);
    if (n == kHttpStreamEnd) return MHD_CONTENT_READER_END_OF_STREAM;
    return n < 0 ? MHD_CONTENT_READER_END_WITH_ERROR : static_cast<ssize_t>(n);
}

// The library calls this when the last reference to the response goes, so the reader lives as long
// as anything can still read from it.
void FreeStream(void* cls) {
    delete static_cast<HttpStreamReader*>(cls);
}

MHD_Result Answer(void* cls, MHD_Connection* connection, const char* url, const char* method,
                  const char* /*version*/, const char* /*upload*/, std::size_t* uploadSize,
                  void** connectionState) {
    auto* listener = static_cast<HttpListener*>(cls);
    // The first call only announces the request; answer on the second, when
    // any body the client sent has been taken in.
    if (*connectionState == nullptr) {
        *connectionState = listener;
        return MHD_YES;
    }
    // Setting the size to 0 tells the library this piece was consumed; it calls again until a call
    // brings none, and that call gets the reply.
    if (*uploadSize != 0) {
        *uploadSize = 0;  // a GET with a body: ignore the body
        return MHD_YES;
    }
    const std::string verb = method;
    if (verb != MHD_HTTP_METHOD_GET && verb != MHD_HTTP_METHOD_HEAD) {
        MHD_Response* response =
            MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
        if (response != nullptr)
            MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
        return Queue(connection, MHD_HTTP_METHOD_NOT_ALLOWED, response);
    }
    HttpRequest request{verb, url};
    // Both lookups return strings the connection owns, so a handler that replies with a stream
    // must copy what the stream will need before it returns.
    request.header = [connection](const char* name) {
        return MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
    };
    request.query = [connection](const char* name) {
        return MHD_lookup_connection_value(connection, MHD_GET_ARGUMENT_KIND, name);
    };
    for (const HttpRoute& route : listener->routes) {
        // The first match wins: a second route with the same path is never reached.
        if (route.path != request.path) continue;
        HttpReply reply = route.handler(request);
        if (!reply.stream)
            return QueueText(connection, reply.status, reply.body, reply.contentType.c_str(),
                             reply.headers);
        // The reader moves to the heap because reply ends with this call, while the library goes
        // on reading the stream after it.
        auto* reader = new HttpStreamReader(std::move(reply.stream));
        MHD_Response* response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, kStreamBlock,
                                                                   ReadStream, reader, FreeStream);
        // Without a response nothing will call FreeStream, so the reader is deleted here; once
        // there is one, the response owns it.
        if (response == nullptr) {
            delete reader;
            return MHD_NO;
        }
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.contentType.c_str());
        MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-cache");
        AddHeaders(response, reply.headers);
        return Queue(connection, reply.status, response);
    }
    return QueueText(connection, MHD_HTTP_NOT_FOUND, "not found\n");
}

// The whole text must be the number: "94x" stops at the x and is refused, "70000" parses but is
// over the limit. port may have been written even when this returns false.
bool ParsePort(const std::string& text, unsigned& port) {
    if (text.empty()) return false;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), port);
    return result.ec == std::errc{} && result.ptr == text.data() + text.size() && port <= 65535;
}

// The daemon stops first, since its threads still use the listener. Stopping waits for them, so a
// stream reader that blocks must return at some point or this never does.
void Destroy(HttpListener* listener) {
    if (listener == nullptr) return;
    if (listener->daemon != nullptr) MHD_stop_daemon(listener->daemon);
    delete listener;
}

}  // namespace

// Splits at the last colon, so those inside brackets stay with the host: "[::1]:9464" gives
// "[::1]" and "9464". With no colon the whole text is the port.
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
        // The brackets come off first: "[::1]" is 5 characters, and the 3 from index 1 are "::1".
        if (inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &v6->sin6_addr) == 1) {
            length = sizeof *v6;
            return true;
        }
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        // inet_pton looks up no names, so "localhost" ends in the error below.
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
    const std::string& address, std::vector<HttpRoute> routes, std::string& error) {
    // Owned from the start, so each early return below frees it through Destroy, which copes with
    // a daemon that was never started.
    std::unique_ptr<HttpListener, void (*)(HttpListener*)> listener(new HttpListener, Destroy);
    listener->routes = std::move(routes);
    if (!ParseListenAddress(address, listener->address, listener->addressLength, error)) {
        return {nullptr, Destroy};
    }
    const bool v6 = listener->address.ss_family == AF_INET6;
    unsigned flags =
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION | MHD_USE_ERROR_LOG;
    if (v6) flags |= MHD_USE_IPv6;
    // Cleared so that the error below gives a reason only when this start set one.
    errno = 0;
    listener->daemon = MHD_start_daemon(
        flags, 0, nullptr, nullptr, &Answer, listener.get(), MHD_OPTION_SOCK_ADDR,
        reinterpret_cast<sockaddr*>(&listener->address), MHD_OPTION_CONNECTION_LIMIT,
        kConnectionLimit, MHD_OPTION_CONNECTION_TIMEOUT, kIdleTimeoutSeconds,
        MHD_OPTION_EXTERNAL_LOGGER, &LogLibraryMessage, listener.get(), MHD_OPTION_END);
    listener->starting = false;
    if (listener->daemon == nullptr) {
        error = "--listen " + address + ": cannot listen there" +
                (errno != 0 ? std::string(" (") + std::strerror(errno) + ")" : std::string());
        return {nullptr, Destroy};
    }
    // Asked of the daemon because with port 0 the system picks the port at binding, and address
    // still holds the 0.
    const MHD_DaemonInfo* info = MHD_get_daemon_info(listener->daemon, MHD_DAEMON_INFO_BIND_PORT);
    listener->port = info != nullptr ? info->port : 0;
    return listener;
}

unsigned HttpListenerPort(const HttpListener& listener) {
    return listener.port;
}

// Takes the port from listener.port, not from address, so a port the system chose shows as it is.
// An IPv6 address gets brackets to keep its colons apart from the port's.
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
