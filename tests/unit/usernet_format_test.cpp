/*
 * Checks how the bytes of a usernet file become records and how records become text. The layout
 * tests work from the bottom up: record offsets from the node count, then the header and the
 * 189-byte record decoded and encoded again, then the fixed-width text fields. The rest takes a
 * record's values further, into JSON, the status line, a time of day, and a display class drawn
 * from the status code and the record's age. Each test builds its own input, so no order between
 * them matters.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "support/usernet_file.h"
#include "usernet/display_class.h"
#include "usernet/node_record.h"
#include "usernet/node_text.h"
#include "usernet/status_line.h"
#include "usernet/status_text.h"
#include "usernet/time_of_day.h"

namespace {

TEST(UsernetLayout, RecordBaseAndOffsets) {
    // Records start after 6 bytes plus one 2-byte word for every 8 nodes or part of 8: 8 nodes
    // give 6 + 2 = 8, while 9 give 6 + 4 = 10. The base therefore moves whenever the count passes
    // a multiple of 8.
    const std::pair<unsigned, std::uint64_t> bases[] = {
        {0, 6}, {1, 8}, {8, 8}, {9, 10}, {16, 10}, {17, 12}, {65535, 6 + 2 * 8192},
    };
    for (const auto& [n, base] : bases) EXPECT_EQ(RecordBase(n), base) << n;

    struct Case {
        unsigned n, k;
        std::uint64_t offset;
    };
    // Nodes count from 1, so node k starts (k - 1) * 189 bytes past the base: node 9 of 9 is at 10
    // + 1512 = 1522. Node 1 itself sits at 8 in a file of 8 nodes but at 10 in a file of 9.
    const Case offsets[] = {{1, 1, 8}, {8, 8, 8 + 7 * 189}, {9, 1, 10}, {9, 9, 10 + 8 * 189}};
    for (const auto& c : offsets) EXPECT_EQ(RecordOffset(c.n, c.k), c.offset) << c.n << "/" << c.k;
}

TEST(UsernetLayout, VersionBounds) {
    const std::pair<unsigned, bool> cases[] = {
        {0, false}, {149, false}, {150, true}, {152, true}, {155, true}, {156, false},
    };
    for (const auto& [version, valid] : cases) EXPECT_EQ(IsValidVersion(version), valid) << version;
}

TEST(UsernetLayout, HeaderIsThreeLittleEndianWords) {
    // Each word has its low byte first, so 0x09, 0x01 is 0x0109 = 265.
    const HeaderImage image = {0x97, 0x00, 0x09, 0x01, 0xCD, 0xAB};
    const UsernetHeader header = DecodeUsernetHeader(image);
    EXPECT_EQ(header.version, 151);
    EXPECT_EQ(header.nodeCount, 265);
    EXPECT_EQ(header.third, 0xABCD);
    EXPECT_EQ(EncodeUsernetHeader(header), image);
}

TEST(UsernetLayout, RecordFieldsSitAtTheirOffsetsAndRoundTrip) {
    RecordImage image{};
    // Multiplying by the odd number 7 makes all 189 bytes differ modulo 256, so a field read from
    // a wrong offset cannot match by chance.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<unsigned char>(i * 7 + 1);
    // This NUL cuts the name's text to three characters, while the bytes behind it stay non-zero,
    // so the round trip at the end shows whether the tail was kept.
    image[kNameOffset + 3] = 0;

    const NodeRecord record = DecodeNodeRecord(image);
    EXPECT_EQ(record.status, image[0]);
    EXPECT_EQ(record.mailWaiting, image[1]);
    EXPECT_EQ(record.spare[0], image[2]);
    EXPECT_EQ(record.spare[1], image[3]);
    EXPECT_EQ(FieldText(record.name, sizeof record.name),
              std::string(reinterpret_cast<const char*>(&image[4]), 3));
    EXPECT_EQ(static_cast<unsigned char>(record.city[0]), image[30]);
    EXPECT_EQ(static_cast<unsigned char>(record.operation[0]), image[55]);
    EXPECT_EQ(static_cast<unsigned char>(record.message[0]), image[104]);
    EXPECT_EQ(static_cast<unsigned char>(record.message[80]), image[184]);
    // The top byte becomes a ULONG before the shift, since 0x80 or more moved up 24 bits does not
    // fit a signed int. The outer cast then gives the sign back.
    const auto lastUpdate = static_cast<LONG>(image[185] | (image[186] << 8) | (image[187] << 16) |
                                              (static_cast<ULONG>(image[188]) << 24));
    EXPECT_EQ(record.lastUpdate, lastUpdate);

    // Every byte comes back, the two uninterpreted ones and a name's tail included.
    EXPECT_EQ(EncodeNodeRecord(record), image);
}

TEST(UsernetLayout, NegativeLastUpdateIsSigned) {
    NodeRecord record{};
    record.lastUpdate = -2;
    const RecordImage image = EncodeNodeRecord(record);
    // -2 is 0xFFFFFFFE, stored low byte first.
    EXPECT_EQ(image[185], 0xFE);
    EXPECT_EQ(image[188], 0xFF);
    EXPECT_EQ(DecodeNodeRecord(image).lastUpdate, -2);
}

// The JSON object's numbers in base ten at the ends of each one's type: the
// node unsigned, the time of day signed 32-bit, the age signed 64-bit.
TEST(NodeJson, NumbersAreDecimalAtTheEndsOfTheirTypes) {
    struct Case {
        unsigned k;
        LONG lastUpdate;
        std::int64_t age;
        const char* node;
        const char* last;
        const char* ageText;
    };
    const Case cases[] = {
        {1, 0, 0, "{\"node\":1,", "\"last_update\":0,", "\"age_seconds\":0}"},
        {std::numeric_limits<unsigned>::max(), std::numeric_limits<LONG>::min(),
         std::numeric_limits<std::int64_t>::min(), "{\"node\":4294967295,",
         "\"last_update\":-2147483648,", "\"age_seconds\":-9223372036854775808}"},
        {1000, std::numeric_limits<LONG>::max(), std::numeric_limits<std::int64_t>::max(),
         "{\"node\":1000,", "\"last_update\":2147483647,", "\"age_seconds\":9223372036854775807}"},
        {2, -1, -1, "{\"node\":2,", "\"last_update\":-1,", "\"age_seconds\":-1}"},
    };
    for (const Case& c : cases) {
        NodeRecord record = MakeRecord('D', "ANN", "OSLO", "", "");
        record.lastUpdate = c.lastUpdate;
        const NodeJsonFeed feed{"2027-01-04T12:00:00Z", c.age};
        std::string json;
        AppendNodeJson(json, c.k, record, JsonLayout::OneLine, &feed);
        // With position 0, rfind can match only at the start, so the node number must open the
        // object. The age must close it, and last_update may stand anywhere.
        EXPECT_EQ(json.rfind(c.node, 0), 0u) << json;
        EXPECT_NE(json.find(c.last), std::string::npos) << json;
        EXPECT_TRUE(json.ends_with(c.ageText)) << json;
    }
}

TEST(UsernetLayout, FieldTextStopsAtNulOrWidth) {
    struct Case {
        // A std::string, because some rows hold NULs in the middle. Each row must come to at least
        // 26 bytes, as the memcpy below takes that many.
        std::string bytes;  // the field's full width
        std::string text;
    };
    const Case cases[] = {
        {std::string(26, '\0'), ""},
        {std::string("SMITH") + std::string(21, '\0'), "SMITH"},
        {std::string(25, 'N') + '\0', std::string(25, 'N')},
        {std::string(26, 'Z'), std::string(26, 'Z')},             // no NUL: the whole field
        {std::string("AB\0CD", 5) + std::string(21, 'x'), "AB"},  // bytes after the NUL ignored
    };
    for (const auto& c : cases) {
        char field[26];
        std::memcpy(field, c.bytes.data(), sizeof field);
        EXPECT_EQ(FieldText(field, sizeof field), c.text);
    }
}

TEST(UsernetLayout, StoreFieldTextKeepsTheTailAndCutsToTheWidth) {
    char field[26];
    // The x bytes make visible what the store leaves alone: after SMITH and its NUL, the old
    // contents must still be there.
    std::memset(field, 'x', sizeof field);
    StoreFieldText(field, sizeof field, "SMITH");
    EXPECT_EQ(std::string(field, 8), std::string("SMITH\0xx", 8));

    // 25 characters and the NUL fill the 26 bytes exactly; 40 characters are cut to 25, so the NUL
    // always keeps its place.
    StoreFieldText(field, sizeof field, std::string(25, 'N'));
    EXPECT_EQ(std::string(field, 26), std::string(25, 'N') + '\0');
    StoreFieldText(field, sizeof field, std::string(40, 'L'));
    EXPECT_EQ(std::string(field, 26), std::string(25, 'L') + '\0');
}

TEST(StatusText, NamedCodes) {
    const std::pair<unsigned char, const char*> cases[] = {
        {' ', "NoCaller (clear)"}, {'0', "Node Offline"},     {'A', "Available (Chat)"},
        {'B', "RemoteDropTo DOS"}, {'C', "SysOp Chat"},       {'D', "In DOOR"},
        {'E', "Entering Message"}, {'F', "Viewing File"},     {'G', "Group Chat"},
        {'H', "Handling Mail"},    {'L', "Pending LogOff"},   {'M', "Rcvd Brdcst Msg"},
        {'N', "Running Event"},    {'O', "User Login"},       {'P', "Paging SysOp"},
        {'R', "DOS Recycle Pend"}, {'S', "Answering Script"}, {'T', "File Transfer"},
        {'U', "No Chat"},          {'W', "Wait/Drop to DOS"}, {'X', "Drop to DOS NOW!"},
    };
    // Asserted rather than expected, because the loop indexes kNamedStatuses by position in this
    // table. Both must list the 21 codes in the same order.
    ASSERT_EQ(std::size(cases), kNamedStatuses.size());
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& [code, text] = cases[i];
        EXPECT_STREQ(StatusText(code), text) << code;
        // Row 0 belongs to code 1, so a code is found at code - 1 and code 0 has no row.
        EXPECT_STREQ(kStatusTextTable[code - 1].data(), text) << code;
        EXPECT_EQ(static_cast<unsigned char>(kNamedStatuses[i]), code);
    }
}

TEST(StatusText, UnnamedCodesShowTheirValue) {
    // 0x49 is 'I', in the gap between the named H and L. Case counts, so 'a' is not taken for 'A',
    // and bytes from 0x80 up print as 128 to 255, not as negative numbers.
    const std::pair<unsigned char, const char*> cases[] = {
        {0x49, "Unknown Flag 73"}, {0x01, "Unknown Flag 1"},   {0x7F, "Unknown Flag 127"},
        {0x00, "Unknown Flag 0"},  {0x80, "Unknown Flag 128"}, {0xFF, "Unknown Flag 255"},
        {'a', "Unknown Flag 97"},  {'1', "Unknown Flag 49"},
    };
    for (const auto& [code, text] : cases) EXPECT_STREQ(StatusText(code), text) << int(code);
}

TEST(StatusText, EveryCodeHasATextOfAtMostSixteen) {
    for (unsigned code = 0; code < 256; ++code) {
        const char* text = StatusText(static_cast<unsigned char>(code));
        EXPECT_GT(std::strlen(text), 0u) << code;
        EXPECT_LE(std::strlen(text), 16u) << code;
    }
    // A NUL at index 16 lets a row be read through data() as a C string, even when its text takes
    // all 16 characters, as "Answering Script" does.
    for (const auto& entry : kStatusTextTable) EXPECT_EQ(entry[16], '\0');
}

TEST(StatusLine, BuildsTheListLine) {
    struct Case {
        unsigned k;
        NodeRecord record;
        const char* line;
    };
    // An empty name or city stays empty between its commas, while an empty operation or message
    // gets a stock phrase. Text keeps the case it was stored in.
    const Case cases[] = {
        {2, MakeRecord('D', "JOHN SMITH", "DENVER CO", "", ""),
         "Node 2: In DOOR, JOHN SMITH, DENVER CO, No Operation Logged, No Message"},
        {3, MakeRecord('0', "", "", "", ""),
         "Node 3: Node Offline, , , No Operation Logged, No Message"},
        {12, MakeRecord('I', "ANN", "", "Reading mail", "back soon"),
         "Node 12: Unknown Flag 73, ANN, , Reading mail, back soon"},
        {1, MakeRecord(' ', "lower case", "Kept", "op", "msg"),
         "Node 1: NoCaller (clear), lower case, Kept, op, msg"},
    };
    for (const auto& c : cases) EXPECT_EQ(BuildStatusLine(c.k, c.record), c.line);
}

TEST(StatusLine, FullFieldsWithoutNulGiveTheLongestLine) {
    // With no NUL in the text fields, only each field's width can end its text; reading past it
    // would pull the next field into the line.
    NodeRecord record{};
    record.status = 0xFF;
    std::memset(record.name, 'N', sizeof record.name);
    std::memset(record.city, 'C', sizeof record.city);
    std::memset(record.operation, 'O', sizeof record.operation);
    std::memset(record.message, 'M', sizeof record.message);
    const std::string line = BuildStatusLine(65535, record);
    EXPECT_EQ(line, "Node 65535: Unknown Flag 255, " + std::string(26, 'N') + ", " +
                        std::string(25, 'C') + ", " + std::string(49, 'O') + ", " +
                        std::string(81, 'M'));
    // The prefix "Node 65535: " is 12, the status 16, the fields 26 + 25 + 49 + 81 = 181, and the
    // four separators 8, which makes 217.
    EXPECT_EQ(line.size(), 217u);
}

TEST(TimeOfDay, AsTheNodeEditDialogShowsIt) {
    // Seconds since midnight are split into hours, minutes and seconds: 3725 gives 01:02:05. Hours
    // do not wrap at 24, so 90000 shows as 25:00:00.
    const std::pair<LONG, const char*> cases[] = {
        {1 * 3600 + 2 * 60 + 5, "01:02:05"},
        {0, "00:00:00"},
        {24 * 3600 - 1, "23:59:59"},
        {25 * 3600, "25:00:00"},
        {10 * 3600 + 10 * 60 + 10, "10:10:10"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(TimeOfDayText(value), text) << value;
}

}  // namespace

TEST(DisplayClass, EachNamedCodeHasItsClassAndEveryOtherIsUnknown) {
    const std::pair<const char*, DisplayClass> groups[] = {
        {"P", DisplayClass::NeedsSysop}, {"WXB", DisplayClass::ActionPending},
        {"C", DisplayClass::SysopBusy},  {"DEFGHLMOSTU", DisplayClass::CallerOnLine},
        {" A", DisplayClass::Free},      {"0NR", DisplayClass::Down},
    };
    std::array<DisplayClass, 256> expected{};
    // Every code starts as Unknown and only the listed ones are overwritten, so the loop over all
    // 256 also catches a code that gains a class by mistake.
    expected.fill(DisplayClass::Unknown);
    for (const auto& [codes, displayClass] : groups) {
        for (const char* c = codes; *c != '\0'; ++c)
            expected[static_cast<unsigned char>(*c)] = displayClass;
    }
    for (unsigned code = 0; code < 256; ++code) {
        EXPECT_EQ(DisplayClassOf(static_cast<unsigned char>(code)), expected[code]) << code;
    }
}

TEST(DisplayClass, ACallerOlderThanTheLimitIsProbablyHungByItsTimeOfDay) {
    constexpr auto hm = [](int h, int m) { return h * 3600 + m * 60; };
    struct Case {
        unsigned char code;
        std::int32_t lastUpdate, now;
        unsigned limit;
        DisplayClass expected;
    };
    // Ages wrap at midnight: from 23:39 to 00:10 is 600 - 85140 + 86400 = 1860 seconds, or 31
    // minutes, which is over a limit of 30. A limit of 0 turns the check off. A last update
    // outside 0 to 86399 gives no usable age, so the code keeps its ordinary class; taken as a
    // time, -1 at 02:00 would look two hours old.
    const Case cases[] = {
        {'D', hm(12, 0), hm(12, 31), 30, DisplayClass::ProbablyHung},
        {'D', hm(12, 0), hm(12, 29), 30, DisplayClass::CallerOnLine},
        {'D', hm(12, 0), hm(12, 30), 30, DisplayClass::CallerOnLine},  // more than, not at
        {'D', hm(23, 39), hm(0, 10), 30, DisplayClass::ProbablyHung},  // written yesterday
        {'D', hm(23, 41), hm(0, 10), 30, DisplayClass::CallerOnLine},
        {'D', hm(0, 20), hm(0, 10), 30, DisplayClass::ProbablyHung},  // later than now: 23h50m
        {'P', hm(1, 0), hm(2, 0), 30, DisplayClass::NeedsSysop},      // a page stays a page
        {'C', hm(1, 0), hm(2, 0), 30, DisplayClass::ProbablyHung},
        {'X', hm(1, 0), hm(2, 0), 30, DisplayClass::ActionPending},
        {' ', hm(1, 0), hm(2, 0), 30, DisplayClass::Free},  // no caller: never
        {'0', hm(1, 0), hm(2, 0), 30, DisplayClass::Down},
        {'Z', hm(1, 0), hm(2, 0), 30, DisplayClass::Unknown},
        {'D', hm(1, 0), hm(2, 0), 0, DisplayClass::CallerOnLine},  // the limit off
        {'D', hm(1, 0), hm(2, 0), 90, DisplayClass::CallerOnLine},
        {'D', -1, hm(2, 0), 30, DisplayClass::CallerOnLine},  // no time of day
        {'D', 86400, hm(2, 0), 30, DisplayClass::CallerOnLine},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NodeDisplayClass(c.code, TimeOfDayAge(c.lastUpdate, c.now), c.limit), c.expected)
            << c.code << " " << c.lastUpdate << " at " << c.now << " limit " << c.limit;
    }
    EXPECT_EQ(DisplayClassName(DisplayClass::ProbablyHung), "probably_hung");
}
