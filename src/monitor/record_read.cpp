/*
 * Both reads take file handle and node count from g_app at each call, so a replaced file takes
 * effect at once.
 */
#include "monitor/record_read.h"

#include "app/app_state.h"
#include "platform/tick_path.h"

TICK_PATH RecordRead ReadRecordUnguarded(unsigned k, RecordImage& image) {
    // k is not checked here; the poller keeps it within 1 to nodeCount.
    return ReadRecordAt(g_app.usernetFile, RecordOffset(g_app.nodeCount, k), image);
}

RecordRead ReadRecordGuarded(unsigned k, RecordImage& image, const RecordImage* first) {
    return ReadRecordGuardedAt(g_app.usernetFile, RecordOffset(g_app.nodeCount, k), image, first);
}
