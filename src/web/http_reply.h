// Every response of the exporter's listener is queued through here, so each
// carries the same safety headers, whatever route or error made it.
#pragma once

#include <microhttpd.h>

#include <string>
#include <string_view>

// Content-Security-Policy: default-src 'self', X-Content-Type-Options:
// nosniff, Referrer-Policy: no-referrer.
void AddSafetyHeaders(MHD_Response* response);

// Adds the safety headers, queues response with status and releases it.
MHD_Result QueueReply(MHD_Connection* connection, unsigned status, MHD_Response* response);

// A body copied into the response.
MHD_Result QueueBody(MHD_Connection* connection, unsigned status, std::string_view contentType,
                     std::string_view body);

// A body that outlives the daemon (the page's built-in files).
MHD_Result QueueStaticBody(MHD_Connection* connection, unsigned status,
                           std::string_view contentType, std::string_view body);

// Only GET and HEAD are answered.
bool IsReadMethod(std::string_view method);

// 405 with "Allow: GET, HEAD".
MHD_Result QueueMethodNotAllowed(MHD_Connection* connection);

MHD_Result QueueNotFound(MHD_Connection* connection);

// 401 with a short text saying how to give the token.
MHD_Result QueueTokenRequired(MHD_Connection* connection);

// 303 to location, setting the token cookie on the way.
MHD_Result QueueTokenRedirect(MHD_Connection* connection, std::string_view location,
                              std::string_view token);
