/*
 * Builds the closures CommitRecord runs twice, on the basis for the trail and then on the record
 * read under the lock, so they own their captures and leave them unchanged.
 */
#include "usernet/record_changes.h"

#include "usernet/record_edits.h"

RecordChange WholeRecordChange(const RecordImage& image) {
    return [image](const RecordImage&, RecordImage& next) {
        next = image;
        return true;
    };
}

RecordChange ActionChange(unsigned char status, std::optional<std::string> message) {
    return [status, message = std::move(message)](const RecordImage& current, RecordImage& next) {
        NodeRecord record = DecodeNodeRecord(current);
        ApplyAction(record, status, message ? &*message : nullptr);
        next = EncodeNodeRecord(record);
        return true;
    };
}

RecordChange UndoChange(const RecordImage& written, const RecordImage& before) {
    return [written, before](const RecordImage& current, RecordImage& next) {
        // Filled in even on a mismatch, because the trail reports it for a refused undo too.
        next = before;
        return current == written;
    };
}
