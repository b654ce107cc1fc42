// The changes a commit makes, each from the record as it is under the lock.
#pragma once

#include <optional>
#include <string>

#include "usernet/record_commit.h"

// Node Edit: the edit copy as it is, whatever the file holds now.
RecordChange WholeRecordChange(const RecordImage& image);

// An action: the status, and the message when given, set on the record as it
// is, stamped with the time of day.
RecordChange ActionChange(unsigned char status, std::optional<std::string> message);

// An action on a node as the question named it: only while the record holds
// the caller it held then (a tagged action: only while it is the very record
// read for the question).
RecordChange SameCallerActionChange(const RecordImage& asAsked, unsigned char status,
                                    std::optional<std::string> message);
RecordChange UnchangedActionChange(const RecordImage& asAsked, unsigned char status,
                                   std::optional<std::string> message);

// Undo: the record as it was before a write, only while the record still holds
// exactly what that write left.
RecordChange UndoChange(const RecordImage& written, const RecordImage& before);
