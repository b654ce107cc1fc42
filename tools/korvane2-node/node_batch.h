// One action on several nodes: the nodes named, or those of a class as read
// at the start. Each node is then its own commit under its own lock, each
// attempt on the trail, and a node whose record changed since that read is
// left alone and named; so is one locked past the wait.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "node_class.h"
#include "usernet/display_class.h"

struct BatchRequest {
    std::string path;
    std::vector<unsigned> nodes;         // the nodes named, in order, each once
    std::optional<NodeClass> nodeClass;  // or the class to pick them by
    unsigned char status = 0;
    std::optional<std::string> message;                    // in code page 437
    bool dryRun = false;                                   // list what it would do, write nothing
    unsigned hungAfterMinutes = kDefaultHungAfterMinutes;  // --hung-after, for nodeClass
};

// The exit status: see kExitStatuses. trailFailure is the trail file's
// failure, once one has been told.
int RunBatch(const BatchRequest& request, const std::optional<std::string>& trailFailure);
