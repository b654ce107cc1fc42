/*
 * Runs DosQueryPathInfo against real files in a temporary directory, setting each file's state by
 * writing it and changing its mode, or by not creating it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/dos/doscalls.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace {

TEST(DosQueryPathInfo, ReadAndWriteChecksByFileState) {
    TempDir dir;
    struct Case {
        const char* name;
        int mode;  // -1: no such file
        APIRET read;
        APIRET write;
    };
    // In 0464 only the group has a write bit, and write access is still expected.
    const Case cases[] = {
        {"rw.dat", 0644, NO_ERROR, NO_ERROR},
        {"group-write.dat", 0464, NO_ERROR, NO_ERROR},
        // No write bit at all is read-only, also for root.
        {"readonly.dat", 0444, NO_ERROR, ERROR_ACCESS_DENIED},
        {"missing.dat", -1, ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        const std::string path = dir.File(c.name);
        if (c.mode >= 0) {
            WriteBytes(path, {1, 2, 3});
            ASSERT_EQ(::chmod(path.c_str(), static_cast<mode_t>(c.mode)), 0);
        }
        EXPECT_EQ(DosQueryPathInfo(path.c_str(), ACCESS_READ), c.read) << c.name;
        EXPECT_EQ(DosQueryPathInfo(path.c_str(), ACCESS_WRITE), c.write) << c.name;
    }
    // rw.dat is left over from the first row. A path below a regular file gives path-not-found,
    // not file-not-found.
    const std::string underFile = dir.File("rw.dat") + "/x";
    EXPECT_EQ(DosQueryPathInfo(underFile.c_str(), ACCESS_READ), ERROR_PATH_NOT_FOUND);
    // The file itself passes both checks, so only the 3 can cause this refusal.
    EXPECT_EQ(DosQueryPathInfo(dir.File("rw.dat").c_str(), 3), ERROR_INVALID_PARAMETER);
}

}  // namespace
