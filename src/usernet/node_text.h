// A node's record as text for the tools: its status line and its JSON object,
// appended to a buffer the caller writes out as it fills, so that tens of
// thousands of nodes need neither a string per node nor the whole output in
// memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "usernet/display_class.h"
#include "usernet/node_record.h"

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
