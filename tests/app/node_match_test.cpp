// A remote host's node, held apart from the poller's records, is searched by
// the same fields as a local one.
#include "shell/node_match.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/text/cp437.h"
#include "usernet/node_record.h"

namespace {

NodeRecord Caller() {
    NodeRecord record{};
    record.status = 'P';
    std::memcpy(record.name, "EVA NOVAK", 9);
    std::memcpy(record.city,
                "M\x9A"
                "NCHEN",
                7);  // MÜNCHEN in code page 437
    std::memcpy(record.operation, "Reading mail", 12);
    std::memcpy(record.message, "back at ten", 11);
    return record;
}

TEST(RecordHoldsTextTest, EachFieldCaseAsideAndCodePage437Aware) {
    struct Case {
        const char* typed;  // code page 437, as the field gives it
        bool holds;
    };
    const Case cases[] = {
        {"paging", true},   // the status text
        {"eva nov", true},  // name
        {"m\x81n", true},   // city: ü typed finds Ü
        {"reading", true},  // operation
        {"AT TEN", true},   // message
        {"tromsdal", false},
    };
    const NodeRecord record = Caller();
    for (const Case& c : cases) {
        EXPECT_EQ(RecordHoldsText(record, Cp437Folded(c.typed)), c.holds) << c.typed;
    }
}

// A field full to its width has no NUL: the search stops at its end and does
// not run on into the next field.
TEST(RecordHoldsTextTest, AFullFieldEndsAtItsWidth) {
    NodeRecord record{};
    record.status = ' ';
    std::memset(record.name, 'X', sizeof record.name);
    std::memcpy(record.city, "YZ", 2);
    EXPECT_TRUE(RecordHoldsText(record, Cp437Folded(std::string(sizeof record.name, 'X'))));
    EXPECT_TRUE(RecordHoldsText(record, "YZ"));
    EXPECT_FALSE(RecordHoldsText(record, "XY"));
}

}  // namespace
