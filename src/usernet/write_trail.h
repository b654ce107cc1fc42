// The trail of every record a program writes: one line to the system log
// (syslog(3)) per write, and with a trail file the same as one JSON object a
// line, appended and flushed line by line.
#pragma once

#include <string>

#include "usernet/node_record.h"

// The name the system log shows for this program's lines.
void TrailSetProgram(const char* program);

// Appends the JSON lines to path from now on (created owner-only when
// missing). False with the system's reason when it cannot be opened.
bool TrailOpenFile(const std::string& path, std::string& error);
void TrailCloseFile();

struct TrailWrite {
    const char* kind = "edit";  // "edit", "action" or "undo"
    std::string fileUtf8;       // the usernet file, as the user named it
    unsigned node = 0;
    RecordImage before{};    // the record as it was
    RecordImage after{};     // the record written, or that was to be written
    bool recordRead = true;  // false: before and after are unknown, the record was never had
    bool written = false;
    std::string failure;  // why not, when not written
};

// Who, which node, each field that differs between before and after (old and
// new), and whether it was written. A trail file that cannot take the line is
// reported to the system log.
void TrailReport(const TrailWrite& write);

// The two lines TrailReport sends, without a line break, for the tests.
std::string TrailSyslogLine(const TrailWrite& write);
std::string TrailJsonLine(const TrailWrite& write);
