/*
 * Builds the listener's replies and hands them to libmicrohttpd. The helpers create a response,
 * add their own headers and pass it to QueueReply, which adds the common headers, queues it and
 * gives up the caller's reference. They differ mainly in whether the body is copied or only
 * pointed to. A response that cannot be created gives MHD_NO.
 */
#include "web/http_reply.h"

#include "web/web_access.h"

namespace {

MHD_Response* BodyResponse(std::string_view body, enum MHD_ResponseMemoryMode mode) {
    // The library takes a non-const pointer even for memory it only reads.
    return MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()), mode);
}

void AddHeader(MHD_Response* response, const char* name, std::string_view value) {
    // The library wants a terminated string, which a view need not be. It keeps its own copy, so
    // the temporary may go at once.
    MHD_add_response_header(response, name, std::string(value).c_str());
}

}  // namespace

void AddSafetyHeaders(MHD_Response* response) {
    // Limits the page to resources from its own origin; inline scripts and styles are blocked too,
    // so the page must load them as files.
    MHD_add_response_header(response, "Content-Security-Policy", "default-src 'self'");
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
}

MHD_Result QueueReply(MHD_Connection* connection, unsigned status, MHD_Response* response) {
    // Lets a caller pass on the result of a failed creation unchecked.
    if (response == nullptr) return MHD_NO;
    AddSafetyHeaders(response);
    const MHD_Result result = MHD_queue_response(connection, status, response);
    // Drops only the creator's reference; a queued response is kept by the connection until it is
    // sent. If queueing failed, this frees it. Either way the caller must not use response
    // afterwards.
    MHD_destroy_response(response);
    return result;
}

MHD_Result QueueBody(MHD_Connection* connection, unsigned status, std::string_view contentType,
                     std::string_view body) {
    // The copy lets body be a local string of the caller that is gone before the reply is sent.
    MHD_Response* response = BodyResponse(body, MHD_RESPMEM_MUST_COPY);
    if (response == nullptr) return MHD_NO;
    AddHeader(response, MHD_HTTP_HEADER_CONTENT_TYPE, contentType);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-cache");
    return QueueReply(connection, status, response);
}

MHD_Result QueueStaticBody(MHD_Connection* connection, unsigned status,
                           std::string_view contentType, std::string_view body) {
    // Only the pointer is kept, so body must stay valid and unchanged for as long as the response
    // may be sent. A temporary string here would leave it dangling.
    MHD_Response* response = BodyResponse(body, MHD_RESPMEM_PERSISTENT);
    if (response == nullptr) return MHD_NO;
    AddHeader(response, MHD_HTTP_HEADER_CONTENT_TYPE, contentType);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-cache");
    return QueueReply(connection, status, response);
}

bool IsReadMethod(std::string_view method) {
    // The comparison is exact and minds case, so "get" is refused.
    return method == "GET" || method == "HEAD";
}

MHD_Result QueueMethodNotAllowed(MHD_Connection* connection) {
    MHD_Response* response =
        BodyResponse("Only GET and HEAD are answered here.\n", MHD_RESPMEM_PERSISTENT);
    if (response == nullptr) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain; charset=utf-8");
    MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
    return QueueReply(connection, MHD_HTTP_METHOD_NOT_ALLOWED, response);
}

MHD_Result QueueNotFound(MHD_Connection* connection) {
    return QueueBody(connection, MHD_HTTP_NOT_FOUND, "text/plain; charset=utf-8",
                     "Nothing is served at this address.\n");
}

MHD_Result QueueTokenRequired(MHD_Connection* connection) {
    MHD_Response* response = BodyResponse(
        "This listener asks for its token: send \"Authorization: Bearer TOKEN\", or open the "
        "page once as /?token=TOKEN.\n",
        MHD_RESPMEM_PERSISTENT);
    if (response == nullptr) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/plain; charset=utf-8");
    // Names the scheme a client should use to authenticate, to go with the 401 status.
    MHD_add_response_header(response, MHD_HTTP_HEADER_WWW_AUTHENTICATE,
                            "Bearer realm=\"korvane2-export\"");
    return QueueReply(connection, MHD_HTTP_UNAUTHORIZED, response);
}

MHD_Result QueueTokenRedirect(MHD_Connection* connection, std::string_view location,
                              std::string_view token) {
    MHD_Response* response = BodyResponse("", MHD_RESPMEM_PERSISTENT);
    if (response == nullptr) return MHD_NO;
    // The browser follows with a GET to location, carrying the cookie set by the same reply.
    AddHeader(response, MHD_HTTP_HEADER_LOCATION, location);
    AddHeader(response, MHD_HTTP_HEADER_SET_COOKIE, TokenCookieHeader(token));
    // Stricter than the no-cache used elsewhere: this reply carries the token in its cookie
    // header, so no cache may store it.
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-store");
    return QueueReply(connection, MHD_HTTP_SEE_OTHER, response);
}
