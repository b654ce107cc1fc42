/*
 * Builds the callbacks through which CommitRecord makes the record to write. A change can run
 * twice in one commit: on the basis before the lock is asked for, then on the record read under
 * it. So each owns copies of what it needs, and fills next even when it returns false, because the
 * trail reports that image.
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

namespace {

std::string CallerOf(const RecordImage& image) {
    const NodeRecord record = DecodeNodeRecord(image);
    return FieldText(record.name, sizeof record.name);
}

}  // namespace

RecordChange SameCallerActionChange(const RecordImage& asAsked, unsigned char status,
                                    std::optional<std::string> message) {
    RecordChange action = ActionChange(status, std::move(message));
    return [caller = CallerOf(asAsked), action](const RecordImage& current, RecordImage& next) {
        action(current, next);
        // Only the name is compared, so a new status or time from the node does not stop the
        // action.
        return CallerOf(current) == caller;
    };
}

RecordChange UnchangedActionChange(const RecordImage& asAsked, unsigned char status,
                                   std::optional<std::string> message) {
    RecordChange action = ActionChange(status, std::move(message));
    return [asAsked, action](const RecordImage& current, RecordImage& next) {
        action(current, next);
        // All 189 bytes must match; a newer lastUpdate alone refuses the change.
        return current == asAsked;
    };
}

RecordChange UndoChange(const RecordImage& written, const RecordImage& before) {
    return [written, before](const RecordImage& current, RecordImage& next) {
        next = before;
        return current == written;
    };
}
