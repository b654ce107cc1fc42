// What --web-config gives the listener: its users and its TLS, read and
// checked before anything starts, with the exit status a refusal ends in.
#pragma once

#include <optional>
#include <string>

#include "net/http_listener.h"
#include "web/web_config.h"

struct ListenerAccess {
    BasicAuthUsers users;
    std::optional<HttpTls> tls;
};

struct ListenerAccessRefusal {
    enum class Kind {
        BadFile,     // a file that cannot be read or used, or that others can read
        Usage,       // the options do not go together
        CannotServe  // the HTTP library has no TLS
    };
    std::string message;  // the whole line, options named
    Kind kind = Kind::BadFile;
};

// Reads the web configuration at path for a listener at listen. A listener
// off a loopback address must ask for something: the token (hasToken), or
// users over TLS; users without TLS are refused there, so that no password
// crosses a network in the clear.
std::optional<ListenerAccessRefusal> ReadListenerAccess(const std::string& path,
                                                        const std::string& listen, bool loopback,
                                                        bool hasToken, ListenerAccess& access);
