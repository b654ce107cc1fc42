// The one-key actions on a node in the monitor: the record read for the
// question the sysop answers, then the action committed as Node Edit commits.
#pragma once

#include <optional>
#include <string>

#include "usernet/node_record.h"

// Node k's record under the poller's guard, waiting for a node that is
// rewriting it as Node Edit waits. False, after its message, when it cannot
// be had; nothing is fatal here.
bool ReadNodeForAction(unsigned k, RecordImage& image);

// An action a user who may not write the file asked for, refused before any
// question: the trail still gets its line, with the record as it is and the
// status the action would have set.
void ReportActionWithoutWriteAccess(unsigned k, unsigned char status);

// Sets the status (and the message, when given) of node k's record as it is
// under the lock, stamped with the time of day. `asRead` is the record the
// question showed. False only when the lock was not had; every failure has
// shown Node Edit's text for it.
bool CommitNodeAction(unsigned k, const RecordImage& asRead, unsigned char status,
                      std::optional<std::string> message);

enum class AskedAction {
    Done,           // written, or its failure shown
    LockNotHad,     // shown
    CallerChanged,  // nothing written: another caller is on the node now
};

// As CommitNodeAction, but only while the node's caller is the one the
// question named; otherwise nothing is written and now holds the record as
// it is under the lock, for the question to be asked again.
AskedAction CommitAskedNodeAction(unsigned k, const RecordImage& asAsked, unsigned char status,
                                  std::optional<std::string> message, RecordImage& now);
