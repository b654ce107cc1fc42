// The self-check a simulated node writes into its record's message: a run-wide
// sequence number, the status code and a checksum over the node number, the
// status, the name, the city, the operation and the sequence number. A record
// torn between two writes, or written to the wrong node's slot, fails it, and
// so does a status line built from such a record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "usernet/node_record.h"

// "seq 12 st 44 sum 89ABCDEF": the status code in hex.
std::string StampMessage(unsigned k, const NodeRecord& record, std::uint32_t sequence);

enum class StampCheck { None, Good, Bad };

// None when the message carries no stamp (a record the simulator did not write).
StampCheck CheckStamp(unsigned k, const NodeRecord& record);

// The same check from the texts a status line shows: the node number, the
// status code, the name, the city, the operation and the message.
StampCheck CheckStampTexts(unsigned k, unsigned char status, const std::string& name,
                           const std::string& city, const std::string& operation,
                           const std::string& message);
