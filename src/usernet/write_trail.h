// The trail of every record a program writes: one line to the system log
// (syslog(3)) per write, and with a trail file the same as one JSON object a
// line, appended and flushed line by line. Every attempt gets its line, also
// one refused before the commit (no write access, no such node).
#pragma once

#include <functional>
#include <string>

#include "usernet/node_record.h"

// The name the system log shows for this program's lines.
void TrailSetProgram(const char* program);

// Appends the JSON lines to path from now on (created owner-only when
// missing). False with the reason when it cannot be opened or is not a
// regular file: a FIFO or a device would hold the program in open() or in a
// write, or end it with SIGPIPE.
bool TrailOpenFile(const std::string& path, std::string& error);
void TrailCloseFile();
bool TrailFileIsOpen();

// Told, with the trail file's path and the system's reason, when the trail
// file stops taking lines: once, and once more only after it has taken one
// again. Without a notice the failure goes to the system log alone.
using TrailFailureNotice = std::function<void(const std::string& path, const std::string& why)>;
void TrailOnFileFailure(TrailFailureNotice notice);

// Whether the system log's socket takes a connection now. Without it and
// without a trail file, syslog(3) drops every line without a word.
bool TrailSyslogReachable();

struct TrailWrite {
    const char* kind = "edit";  // "edit", "action" or "undo"
    std::string fileUtf8;       // the usernet file, as the user named it
    unsigned node = 0;
    RecordImage before{};    // the record as it was
    RecordImage after{};     // the record written, or that was to be written
    bool recordRead = true;  // false: before and after are unknown, the record was never had
    bool refused = false;    // refused before the commit: the record was not even tried
    bool written = false;
    std::string failure;  // why not, when not written
};

// An attempt refused before the commit: nothing read under the lock, nothing
// written. Set before and after (and recordRead) when they are known.
TrailWrite RefusedWrite(const char* kind, const std::string& fileUtf8, unsigned node,
                        std::string why);

// Who, which node, each field that differs between before and after (old and
// new), and whether it was written. A trail file that cannot take the line is
// reported to the system log and to the failure notice. False when the trail
// file did not take the line.
bool TrailReport(const TrailWrite& write);

// The two lines TrailReport sends, without a line break, for the tests.
std::string TrailSyslogLine(const TrailWrite& write);
std::string TrailJsonLine(const TrailWrite& write);
