// Where a host's node list comes from while the host list shows it: the
// host's own exporter (/events) or the broker it publishes to. The list is
// the same whichever it is; the program's loop waits on WakeFd() and takes a
// copy when it is readable, so it never waits on the network.
#pragma once

#include <string>

#include "hosts/remote_nodes.h"

struct RemoteNodeView {
    bool live = false;
    std::string downWhy;  // while not live; empty until the first answer
    RemoteNodes nodes;    // the last known; kept while down
};

class RemoteNodeSource {
  public:
    virtual ~RemoteNodeSource() = default;
    // Readable when the view changed since the last Take().
    virtual int WakeFd() const = 0;
    // A copy of the view as it is now; clears WakeFd's readiness.
    virtual RemoteNodeView Take() = 0;
};
