// What a node's line is searched, filtered and sorted by: the fields of the
// record it was last built from, as the poller keeps it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "usernet/node_record.h"

// Whether the line at index holds the text (folded with Cp437Folded) in its
// status text, name, city, operation or message, case aside. A line with no
// record read yet is looked at as the list shows it.
bool NodeHoldsText(unsigned index, std::string_view foldedText);

// The same over a record held apart from the poller's (a remote host's node).
bool RecordHoldsText(const NodeRecord& record, std::string_view foldedText);

// The caller's name as the line shows it, folded; empty before a read.
std::string NodeCallerFolded(unsigned index);

// Seconds since the line's record was last updated, by its time of day at
// secondsOfDay; none before a read or for a time that is not a time of day.
std::optional<std::int64_t> NodeUpdateAge(unsigned index, std::int32_t secondsOfDay);
