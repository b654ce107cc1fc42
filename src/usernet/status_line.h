// One node's line in the node list.
#pragma once

#include <string>

#include "usernet/node_record.h"

// "Node k: " status text, name, city, operation (or "No Operation Logged") and
// message (or "No Message"), joined by ", ". At most 217 characters.
std::string BuildStatusLine(unsigned k, const NodeRecord& record);
