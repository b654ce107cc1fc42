/*
 * Connects an EventStream to libmicrohttpd's pull model: the library calls ReadStream whenever it
 * wants more bytes, and FreeStream once the response is released. A small heap object holds the
 * shared stream between those calls. EventText builds the text that such a stream carries.
 */
#include "web/event_reply.h"

#include <sys/types.h>

#include <string>

#include "web/http_reply.h"

namespace {

struct StreamReader {
    std::shared_ptr<EventStream> stream;
};

constexpr char kKeepAlive[] = ":\n\n";

ssize_t ReadStream(void* cls, std::uint64_t, char* buffer, std::size_t max) {
    auto* reader = static_cast<StreamReader*>(cls);
    std::size_t copied = 0;
    switch (reader->stream->TakeBytes(buffer, max, kEventKeepAlive, copied)) {
        case EventStream::Take::Data:
            return static_cast<ssize_t>(copied);
        case EventStream::Take::Idle:
            // Returning 0 tells the library there is nothing yet, and it asks again. The length
            // leaves out the terminating zero, so the comment line is 3 bytes.
            if (max < sizeof kKeepAlive - 1) return 0;
            std::copy(kKeepAlive, kKeepAlive + sizeof kKeepAlive - 1, buffer);
            return static_cast<ssize_t>(sizeof kKeepAlive - 1);
        case EventStream::Take::Ended:
            break;
    }
    return MHD_CONTENT_READER_END_OF_STREAM;
}

void FreeStream(void* cls) {
    auto* reader = static_cast<StreamReader*>(cls);
    // Leave comes first, so that the fan-out stops queueing even though it may still share the
    // stream.
    reader->stream->Leave();
    delete reader;
}

}  // namespace

MHD_Result QueueEventStream(MHD_Connection* connection, std::shared_ptr<EventStream> stream) {
    // From here the response owns reader and frees it through FreeStream, also when queueing
    // fails. Only when no response was made must it be freed by hand.
    auto* reader = new StreamReader{std::move(stream)};
    MHD_Response* response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 16 * 1024,
                                                               ReadStream, reader, FreeStream);
    if (response == nullptr) {
        FreeStream(reader);
        return MHD_NO;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, "text/event-stream");
    MHD_add_response_header(response, MHD_HTTP_HEADER_CACHE_CONTROL, "no-cache");
    return QueueReply(connection, MHD_HTTP_OK, response);
}

std::string EventText(std::string_view name, std::string_view data) {
    std::string text;
    // The 16 covers the fixed parts, which come to 15 bytes with a name: 7 for the event label, 1
    // line break, 6 for the data label and 2 at the end.
    text.reserve(name.size() + data.size() + 16);
    if (!name.empty()) {
        text += "event: ";
        text += name;
        text += '\n';
    }
    text += "data: ";
    text += data;
    text += "\n\n";
    return text;
}
