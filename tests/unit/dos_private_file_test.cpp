#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "platform/dos/private_file.h"
#include "support/temp_dir.h"

namespace {

// Secrets are read only from a regular file no one but its owner can read; a
// FIFO by that name is refused at once instead of holding the caller.
TEST(PrivateFileTest, TakesTheFirstLineOfAnOwnerOnlyFileAndRefusesEverythingElse) {
    TempDir dir;
    struct Case {
        const char* name;
        const char* contents;  // nullptr: no regular file (see make)
        mode_t mode;
        PrivateFileProblem problem;
        const char* line;
    };
    const Case cases[] = {
        {"owner only", "s3cret\nsecond line\n", 0600, PrivateFileProblem::None, "s3cret"},
        {"crlf", "s3cret\r\n", 0400, PrivateFileProblem::None, "s3cret"},
        {"no line end", "s3cret", 0600, PrivateFileProblem::None, "s3cret"},
        {"group can read", "s3cret\n", 0640, PrivateFileProblem::OthersCanRead, ""},
        {"others can read", "s3cret\n", 0604, PrivateFileProblem::OthersCanRead, ""},
        {"missing", nullptr, 0, PrivateFileProblem::CannotOpen, ""},
        {"fifo", nullptr, 0600, PrivateFileProblem::NotRegular, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        if (c.contents != nullptr) {
            std::ofstream(path) << c.contents;
            ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        } else if (c.mode != 0) {
            ASSERT_EQ(::mkfifo(path.c_str(), c.mode), 0);
        }
        const PrivateFileLine read = ReadPrivateFirstLine(path);
        EXPECT_EQ(read.problem, c.problem);
        EXPECT_EQ(read.line, c.line);
    }
}

}  // namespace
