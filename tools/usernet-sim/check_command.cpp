/*
 * Walks the records from node 1 to the header's count, tests each one's stamp against its
 * contents, and prints a line for every held or torn record and a tally at the end. Nothing is
 * written, and the file is opened with false where the commands that write pass true. The exit
 * status is good only when no record is torn, missing or held.
 */
#include <iostream>

#include "commands.h"
#include "sim_file.h"
#include "sim_stamp.h"

int RunCheck(const CheckOptions& options) {
    SimFile file;
    if (int rc = OpenSimFile(options.file, false, file); rc != kExitOk) return rc;
    unsigned good = 0, bad = 0, unstamped = 0, missing = 0, held = 0;
    for (unsigned k = 1; k <= file.header.nodeCount; ++k) {
        NodeRecord record{};
        const RecordRead read = ReadRecordWhole(file, k, record);
        if (read == RecordRead::Busy) {
            ++held;
            std::cout << "node " << k << ": held under a node's write lock, not checked\n";
            continue;
        }
        // Anything neither busy nor whole counts as missing and shows only in the tally.
        if (read != RecordRead::Whole) {
            ++missing;
            continue;
        }
        switch (CheckStamp(k, record)) {
            case StampCheck::Good:
                ++good;
                break;
            case StampCheck::Bad:
                ++bad;
                std::cout << "node " << k << ": stamp does not match the record\n";
                break;
            case StampCheck::None:
                // Records without a stamp, such as those of run --short, do not fail the check.
                ++unstamped;
                break;
        }
    }
    CloseSimFile(file);
    std::cout << file.header.nodeCount << " nodes: " << good << " intact, " << bad << " torn, "
              << unstamped << " not stamped, " << missing << " missing";
    if (held != 0) std::cout << ", " << held << " held";
    std::cout << '\n';
    return bad == 0 && missing == 0 && held == 0 ? kExitOk : kExitFailure;
}
