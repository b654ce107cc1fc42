// /events as a streamed response: the client's queue of the fan-out, taken by
// the connection's own thread, with a comment line now and then so that a
// vanished peer is found out and proxies keep the stream open.
#pragma once

#include <microhttpd.h>

#include <chrono>
#include <memory>

#include "web/event_fanout.h"

// How long a connection waits for an event before it sends a keep-alive.
inline constexpr std::chrono::milliseconds kEventKeepAlive{15000};

// Queues the stream's response (text/event-stream, with the safety headers).
// The connection's thread waits inside the library's read of the stream, so
// the daemon must run a thread per connection.
MHD_Result QueueEventStream(MHD_Connection* connection, std::shared_ptr<EventStream> stream);

// An event of the stream: "event: NAME" when name is not empty, the data on
// one line (JSON has no raw line breaks), and the blank line that ends it.
std::string EventText(std::string_view name, std::string_view data);
