// Usernet files for tests, and g_app opened on one as start-up would.
#pragma once

#include <string>
#include <vector>

#include "usernet/node_record.h"

NodeRecord MakeRecord(unsigned char status, const std::string& name, const std::string& city,
                      const std::string& operation, const std::string& message);

// Header, bit areas (filled with bitFill) and the records; the header's node
// count is nodeCount, which may differ from records.size().
std::vector<unsigned char> UsernetImage(unsigned version, unsigned nodeCount,
                                        const std::vector<NodeRecord>& records,
                                        unsigned char bitFill = 0xA5);

// Now as a record's lastUpdate (seconds since midnight, local time), by the
// clock the tools stamp with: time() reads the coarse clock, which can be a
// few milliseconds behind it at a second's turn.
LONG TimeOfDayNow();

// Writes node k's status byte in place, as a node would.
void SetUsernetStatus(const std::string& path, unsigned nodeCount, unsigned k, unsigned char code);

// Resets g_app, opens path into it and records path as the path opened.
void OpenUsernetForApp(const std::string& path);
void CloseUsernetForApp();
