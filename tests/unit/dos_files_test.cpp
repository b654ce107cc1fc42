/*
 * Exercises opening, positioned reads and writes, range allocation, the file pointer and closing
 * on a real file. The fixture fills 64 bytes with their own offsets, so a value read back tells
 * where it came from. Each test gets a fresh file and an open handle in file_, which TearDown
 * closes unless the test has cleared it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/doscalls.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace {

class DosFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.File("usernet.dat");
        std::vector<unsigned char> bytes(64);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(i);
        WriteBytes(path_, bytes);
        ASSERT_EQ(DosOpenUsernet(path_.c_str(), &file_), NO_ERROR);
    }
    void TearDown() override {
        if (file_ != NULLHFILE) DosClose(file_);
    }

    TempDir dir_;
    std::string path_;
    HFILE file_ = NULLHFILE;
};

TEST_F(DosFilesTest, OpenRefusesWhatIsNotAnExistingFileAndCreatesNothing) {
    struct Case {
        std::string path;
        APIRET expected;
    };
    const Case cases[] = {
        {dir_.File("missing.dat"), ERROR_FILE_NOT_FOUND},
        {dir_.File("usernet.dat/inside"), ERROR_PATH_NOT_FOUND},
        {dir_.path().string(), ERROR_ACCESS_DENIED},
    };
    for (const auto& c : cases) {
        // A junk value, so that finding NULLHFILE afterwards proves the failed open reset it.
        HFILE file = 123;
        EXPECT_EQ(DosOpenUsernet(c.path.c_str(), &file), c.expected) << c.path;
        EXPECT_EQ(file, NULLHFILE) << c.path;
    }
    EXPECT_FALSE(std::filesystem::exists(dir_.File("missing.dat")));
}

TEST_F(DosFilesTest, ReadsAndWritesAtTheirOffsetsAndLeaveTheFilePointer) {
    ULONG position = 0;
    // The pointer is parked at 5, away from the offsets used below, so a read or write that moved
    // it would show at the end.
    ASSERT_EQ(DosSetFilePtr(file_, 5, FILE_BEGIN, &position), NO_ERROR);

    const unsigned char patch[3] = {0xAA, 0xBB, 0xCC};
    ULONG written = 0;
    ASSERT_EQ(DosWriteAt(file_, 40, patch, 3, &written), NO_ERROR);
    EXPECT_EQ(written, 3u);

    unsigned char buffer[6] = {};
    ULONG got = 0;
    ASSERT_EQ(DosReadAt(file_, 38, buffer, 6, &got), NO_ERROR);
    EXPECT_EQ(got, 6u);
    // Offsets 38, 39 and 43 still hold their own numbers; 40 to 42 hold the patch.
    const unsigned char expected[6] = {38, 39, 0xAA, 0xBB, 0xCC, 43};
    EXPECT_EQ(std::vector<unsigned char>(buffer, buffer + 6),
              std::vector<unsigned char>(expected, expected + 6));

    // A move by 0 from the current place reports the pointer without changing it.
    ASSERT_EQ(DosSetFilePtr(file_, 0, FILE_CURRENT, &position), NO_ERROR);
    EXPECT_EQ(position, 5u);
}

TEST_F(DosFilesTest, ReadAtTheEndSucceedsWithTheBytesThatAreThere) {
    unsigned char buffer[16] = {};
    ULONG got = 99;
    // Of the 16 bytes asked for, only offsets 60 to 63 exist. A short read is a success, and the
    // count is the only sign of it.
    ASSERT_EQ(DosReadAt(file_, 60, buffer, 16, &got), NO_ERROR);
    EXPECT_EQ(got, 4u);
    // Starting wholly past the end is no error either: the count is 0.
    ASSERT_EQ(DosReadAt(file_, 1000, buffer, 16, &got), NO_ERROR);
    EXPECT_EQ(got, 0u);
}

// Room for a record inside the file, asked for ahead of its write, changes
// neither the file's size nor a byte of it (a full disk is the reliability
// tests' own tmpfs).
TEST_F(DosFilesTest, AllocatingARangeKeepsTheFileAsItWas) {
    const std::vector<unsigned char> before = ReadBytes(path_);
    const APIRET rc = DosAllocateRange(file_, 10, 40);
    // Not every file system can reserve space, so a plain "not supported" passes too; the contents
    // must be unchanged in both cases.
    EXPECT_TRUE(rc == NO_ERROR || rc == ERROR_NOT_SUPPORTED) << rc;
    EXPECT_EQ(ReadBytes(path_), before);
    EXPECT_EQ(DosAllocateRange(NULLHFILE, 0, 10), ERROR_INVALID_HANDLE);
}

TEST_F(DosFilesTest, SetFilePtrByMethod) {
    struct Case {
        LONG offset;
        ULONG method;
        APIRET rc;
        ULONG position;
    };
    // The rows share one handle and depend on their order: 10 from the start, then 4 back gives 6.
    // One before the end of 64 bytes is 63, and the three refused moves after it must leave the
    // pointer there.
    const Case cases[] = {
        {0, FILE_BEGIN, NO_ERROR, 0},
        {10, FILE_BEGIN, NO_ERROR, 10},
        {-4, FILE_CURRENT, NO_ERROR, 6},
        {-1, FILE_END, NO_ERROR, 63},
        {-1, FILE_BEGIN, ERROR_NEGATIVE_SEEK, 63},
        {-100, FILE_END, ERROR_NEGATIVE_SEEK, 63},
        {0, 7, ERROR_INVALID_FUNCTION, 63},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DosSetFilePtr(file_, c.offset, c.method, nullptr), c.rc) << c.offset;
        ULONG position = 0;
        ASSERT_EQ(DosSetFilePtr(file_, 0, FILE_CURRENT, &position), NO_ERROR);
        EXPECT_EQ(position, c.position) << c.offset;
    }
}

TEST_F(DosFilesTest, ClosedHandleIsRefused) {
    ASSERT_EQ(DosClose(file_), NO_ERROR);
    unsigned char byte;
    ULONG got = 0;
    EXPECT_EQ(DosReadAt(file_, 0, &byte, 1, &got), ERROR_INVALID_HANDLE);
    EXPECT_EQ(DosClose(NULLHFILE), ERROR_INVALID_HANDLE);
    // Keeps TearDown from closing the handle a second time.
    file_ = NULLHFILE;
}

}  // namespace
