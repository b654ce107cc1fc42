/*
 * Writes a node as the follow core took it, its age reckoned at the moment it was observed rather
 * than when written.
 */
#include "feed/follow_node_json.h"

#include "platform/dos/observed_time.h"
#include "usernet/node_text.h"

void AppendFollowNodeJson(std::string& out, unsigned k, const FollowNode& node,
                          unsigned hungAfterMinutes) {
    const NodeJsonFeed feed{node.observed.rfc3339,
                            AgeSeconds(node.record.lastUpdate, node.observed), hungAfterMinutes};
    AppendNodeJson(out, k, node.record, JsonLayout::OneLine, &feed);
}
