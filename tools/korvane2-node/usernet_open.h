// The usernet file as korvane2-node takes it: a regular file, opened for
// writing only when it will be written, with a valid header.
#pragma once

#include <string>

#include "platform/dos/doscalls.h"
#include "usernet/node_record.h"

struct OpenedUsernet {
    HFILE file = NULLHFILE;  // open when rc is kExitOk; the caller closes it
    UsernetHeader header{};
    int rc = 0;
    std::string problem;  // for standard error, after the file's name
    std::string refusal;  // for the trail's line of a refused write
};

OpenedUsernet OpenUsernet(const std::string& path, bool forWriting);
