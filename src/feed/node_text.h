// A node's record as text for the tools: its status line and its JSON object,
// appended to a buffer the caller writes out as it fills, so that tens of
// thousands of nodes need neither a string per node nor the whole output in
// memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "feed/follow.h"
#include "usernet/node_record.h"

// Code page 437 bytes as UTF-8. Runs of printable ASCII, which map to
// themselves, are copied as they are; only the other bytes are looked up.
void AppendCp437AsUtf8(std::string& out, std::string_view text);

// The node's line exactly as the monitor's list shows it, in UTF-8, with no
// line break.
void AppendStatusLine(std::string& out, unsigned k, const NodeRecord& record);

// What the feed adds to the fields of korvane2-status --json.
struct NodeJsonFeed {
    std::string_view observedAt;                           // RFC 3339
    std::optional<std::int64_t> ageSeconds;                // none when lastUpdate is no time of day
    unsigned hungAfterMinutes = kDefaultHungAfterMinutes;  // the program's --hung-after
};

enum class JsonLayout {
    InArray,  // indented by two, as an element of a pretty-printed array
    OneLine,  // one line, no spaces: a line of NDJSON
};

// The node's JSON object, with no line break after it. With feed, the display
// class, observed_at and age_seconds follow the record's own fields.
void AppendNodeJson(std::string& out, unsigned k, const NodeRecord& record, JsonLayout layout,
                    const NodeJsonFeed* feed = nullptr);

// A node as the follow core took it, as one line of the feed: its JSON object
// with the display class (probably hung after hungAfterMinutes), when it was
// observed and its age then.
void AppendFollowNodeJson(std::string& out, unsigned k, const FollowNode& node,
                          unsigned hungAfterMinutes);

// A JSON string: quotes, backslashes and control characters escaped.
void AppendJsonString(std::string& out, std::string_view utf8);
