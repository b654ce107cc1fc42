// A node as the follow core took it, as one line of the feed.
#pragma once

#include <string>

#include "feed/follow.h"

// Its JSON object with the display class (probably hung after
// hungAfterMinutes), when it was observed and its age then, with no line
// break after it.
void AppendFollowNodeJson(std::string& out, unsigned k, const FollowNode& node,
                          unsigned hungAfterMinutes);
