/*
 * Asks the system for its host name at each request and answers with it as one JSON member.
 */
#include "web/host_route.h"

#include <unistd.h>

#include "platform/text/json_string.h"

std::string HostName() {
    char name[256] = {};
    // The zeroed byte held back ends the text even when a long name is cut.
    if (::gethostname(name, sizeof name - 1) != 0) name[0] = '\0';
    return name;
}

HttpRoute HostRoute() {
    return {"/api/host", [](const HttpRequest&) {
                HttpReply reply;
                reply.contentType = "application/json";
                reply.body = "{\"host\":";
                AppendJsonString(reply.body, HostName());
                reply.body += "}\n";
                reply.headers.emplace_back("Cache-Control", "no-cache");
                return reply;
            }};
}
