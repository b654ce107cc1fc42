// The classes of nodes --class picks, by the look the monitor gives each
// record: the same groups as its filters, so that a script acts on the nodes
// the sysop sees together.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "usernet/node_record.h"

enum class NodeClass { NeedsSysop, Hung, Callers };

// The names --class takes, for its check.
const std::map<std::string, NodeClass>& NodeClassNames();
const char* NodeClassName(NodeClass nodeClass);

// needs-sysop: paging, waiting for a drop, or probably hung; hung: probably
// hung; callers: every node with a caller, a probably hung one too. Judged at
// secondsOfDay (the local time of day; none: no record is judged by its age),
// probably hung after hungAfterMinutes.
bool RecordInClass(NodeClass nodeClass, const RecordImage& image,
                   std::optional<std::int32_t> secondsOfDay, unsigned hungAfterMinutes);

// The local time of day in seconds since midnight, when the clock can be read.
std::optional<std::int32_t> SecondsOfDayNow();
