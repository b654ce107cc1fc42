/*
 * Checks the settings record as bytes and the load and save of the settings file built from it.
 * The tests under SettingsRecord encode and decode in memory; those of the fixture write a file by
 * hand or fill g_app, call LoadSettings or SaveSettings, and compare the file or g_app with the
 * expected bytes. Both calls take no arguments: they find the file by name in the current
 * directory, and they share the global g_app. So a temporary folder must be made current, and
 * g_app set, before either is called.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/settings_record.h"
#include "settings/settings_file.h"
#include "support/child_process.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::vector<unsigned char> ToVector(const SettingsImage& image) {
    return {image.begin(), image.end()};
}

// A full image with every byte set, the interval valid so that it loads unchanged.
SettingsImage PatternImage(std::uint32_t seed) {
    SettingsImage image{};
    // The standard fixes this generator's sequence, so a seed gives the same image on every run
    // and a failure can be repeated from the seed it prints.
    std::mt19937 random(seed);
    for (auto& byte : image) byte = static_cast<unsigned char>(random());
    const char path[] = "/srv/bbs/usernet.dat";
    // sizeof counts the NUL, so the path takes bytes 0 to 20. Bytes 21 to 149 of the field stay
    // random, and a load and save must carry them too.
    std::memcpy(image.data(), path, sizeof path);
    // Little-endian: 0xE8 + 0x03 * 256 = 232 + 768 = 1000. Random bytes here could give a negative
    // or small interval, which a load raises to 100, and the saved file would then differ.
    image[150] = 0xE8;  // interval 1000
    image[151] = 0x03;
    image[152] = image[153] = 0;
    return image;
}

class SettingsFileTest : public ::testing::Test {
  protected:
    // g_app outlives each test, so it is reset here; otherwise settings from one test would show
    // up in the next.
    void SetUp() override { g_app = AppState{}; }

    std::string IniPath() const { return dir_.File(kSettingsFileName); }

    TempDir dir_;
    // Must stay declared after dir_: it is built from dir_.path(), and members are destroyed in
    // reverse order, so the guard goes before the folder does.
    CurrentDirGuard cwd_{dir_.path()};
};

TEST(SettingsRecord, FieldsSitAtTheirOffsets) {
    SettingsRecord record{};
    std::strcpy(record.usernetPath, "C:\\PCB\\USERNET.XXX");
    record.interval = 250;
    record.priority = -3;
    record.reserved[0] = 0x11;
    // The first and last reserved bytes land at 158 and 158 + 503 = 661, which fixes the length of
    // the block and so the start of the placement at 662.
    record.reserved[503] = 0x22;
    record.placement = {0x80000001u, 300, 640, -10, 20, 3, 0x1234, 7, 8};
    const SettingsImage image = EncodeSettings(record);

    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data())), "C:\\PCB\\USERNET.XXX");
    // Numbers are four bytes, low byte first, negatives in two's complement: 640 = 2 * 256 + 128
    // gives 80 02 00 00, and -3 gives FD FF FF FF. The last field starts at 694, so a record is
    // 698 bytes long.
    const std::pair<std::size_t, std::vector<unsigned char>> fields[] = {
        {150, {0xFA, 0, 0, 0}}, {154, {0xFD, 0xFF, 0xFF, 0xFF}}, {158, {0x11}},
        {661, {0x22}},          {662, {1, 0, 0, 0x80}},          {666, {0x2C, 1, 0, 0}},
        {670, {0x80, 2, 0, 0}}, {674, {0xF6, 0xFF, 0xFF, 0xFF}}, {678, {20, 0, 0, 0}},
        {682, {3, 0, 0, 0}},    {686, {0x34, 0x12, 0, 0}},       {690, {7, 0, 0, 0}},
        {694, {8, 0, 0, 0}},
    };
    for (const auto& [offset, bytes] : fields) {
        EXPECT_EQ(
            std::vector<unsigned char>(image.begin() + static_cast<long>(offset),
                                       image.begin() + static_cast<long>(offset + bytes.size())),
            bytes)
            << offset;
    }
    // Also covers the bytes not listed above: decoding and encoding again must lose none of them.
    EXPECT_EQ(EncodeSettings(DecodeSettings(image)), image);
}

TEST(SettingsRecord, PathWithoutNulIsItsFirst149Characters) {
    SettingsImage image{};
    // Fills the whole path field, leaving no room for a NUL. Decoding has to give up the last
    // character for one, hence 149 and not 150.
    std::memset(image.data(), 'P', 150);
    const SettingsRecord record = DecodeSettings(image);
    EXPECT_EQ(std::string(record.usernetPath), std::string(149, 'P'));
}

TEST_F(SettingsFileTest, SaveAndLoadReproduceEveryByte) {
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        const SettingsImage image = PatternImage(seed);
        WriteBytes(IniPath(), ToVector(image));
        ASSERT_TRUE(LoadSettings());
        EXPECT_TRUE(g_app.placementKnown);
        // With the old file gone, the bytes compared below can only come from g_app; a save that
        // did nothing would fail.
        fs::remove(IniPath());
        ASSERT_TRUE(SaveSettings());
        EXPECT_EQ(ReadBytes(IniPath()), ToVector(image)) << seed;
    }
}

TEST_F(SettingsFileTest, LoadRaisesShortIntervals) {
    // 99 and 100 sit on either side of the lower limit. There is no upper limit at 60000, and the
    // priority passes through unchanged.
    const std::pair<LONG, LONG> cases[] = {{50, 100},  {0, 100},   {-5, 100},     {99, 100},
                                           {100, 100}, {250, 250}, {60000, 60000}};
    for (const auto& [stored, loaded] : cases) {
        SettingsRecord record{};
        record.interval = stored;
        record.priority = 7;
        WriteBytes(IniPath(), ToVector(EncodeSettings(record)));
        ASSERT_TRUE(LoadSettings());
        EXPECT_EQ(g_app.settings.interval, loaded) << stored;
        EXPECT_EQ(g_app.settings.priority, 7);
    }
}

TEST_F(SettingsFileTest, MissingOrUnreadableFileGivesTheFirstRunDefaults) {
    // The order matters: the first round needs the name to be free, and the directory made in the
    // second stays there.
    for (bool asDirectory : {false, true}) {
        if (asDirectory) fs::create_directory(IniPath());
        // Stale values that a failed load has to clear: it returns false, yet still resets the
        // whole record and placementKnown.
        g_app.settings.usernetPath[0] = 'x';
        g_app.settings.reserved[10] = 9;
        g_app.placementKnown = true;
        EXPECT_FALSE(LoadSettings());
        EXPECT_FALSE(g_app.placementKnown);
        EXPECT_EQ(g_app.settings.interval, 1000);
        EXPECT_EQ(g_app.settings.priority, 5);
        SettingsRecord expected{};
        expected.interval = 1000;
        expected.priority = 5;
        EXPECT_EQ(EncodeSettings(g_app.settings), EncodeSettings(expected));
    }
}

TEST_F(SettingsFileTest, ShortFilesFillTheStartOfARecordOfZeros) {
    const SettingsImage full = PatternImage(9);
    // The cuts fall before any byte, just before the path's NUL, in the middle of the interval,
    // and one byte short of a full record. At 152 the interval still reads 1000, since its two
    // missing bytes are zero anyway.
    for (std::size_t length :
         {std::size_t{0}, std::size_t{20}, std::size_t{152}, std::size_t{697}}) {
        // Lies at offset 158 + 100 = 258, past the first three cuts, so it shows whether the part
        // the file lacks is zeroed or left from before.
        g_app.settings.reserved[100] = 0xAB;
        WriteBytes(IniPath(), std::vector<unsigned char>(full.begin(),
                                                         full.begin() + static_cast<long>(length)));
        ASSERT_TRUE(LoadSettings()) << length;
        EXPECT_TRUE(g_app.placementKnown);
        SettingsImage expected{};
        std::copy(full.begin(), full.begin() + static_cast<long>(length), expected.begin());
        SettingsRecord record = DecodeSettings(expected);
        // Lengths 0 and 20 leave the interval at zero, which the load raises to 100.
        if (record.interval < 100) record.interval = 100;
        EXPECT_EQ(EncodeSettings(g_app.settings), EncodeSettings(record)) << length;
    }
    // The empty file: all zero but the interval.
    WriteBytes(IniPath(), {});
    ASSERT_TRUE(LoadSettings());
    EXPECT_EQ(g_app.settings.usernetPath[0], '\0');
    EXPECT_EQ(g_app.settings.interval, 100);
    EXPECT_EQ(g_app.settings.priority, 0);
}

TEST_F(SettingsFileTest, SaveReplacesTheFileKeepingItsModeAndLeavesNothingElse) {
    // A save that wrote over the start without shortening the file would leave 0xEE bytes after
    // the record.
    WriteBytes(IniPath(), std::vector<unsigned char>(2000, 0xEE));  // longer than a record
    ASSERT_EQ(::chmod(IniPath().c_str(), 0640), 0);
    const fs::file_time_type before = fs::last_write_time(IniPath());
    std::strcpy(g_app.settings.usernetPath, "/srv/usernet.dat");
    g_app.settings.interval = 40;  // a save stores what is in memory
    ASSERT_TRUE(SaveSettings());

    EXPECT_EQ(ReadBytes(IniPath()), ToVector(EncodeSettings(g_app.settings)));
    struct stat info {};
    ASSERT_EQ(::stat(IniPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // Not strictly later: both times may fall within one tick of the file system's clock.
    EXPECT_GE(fs::last_write_time(IniPath()), before);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"korvane2.ini"});
}

TEST_F(SettingsFileTest, SaveThroughASymbolicLinkReplacesItsTarget) {
    fs::create_directory(dir_.path() / "real");
    const fs::path target = dir_.path() / "real" / "settings.bin";
    WriteBytes(target.string(), {1, 2, 3});
    // A relative link is resolved from the folder the link is in, so this leads to target.
    fs::create_symlink("real/settings.bin", IniPath());
    g_app.settings.priority = 12;
    ASSERT_TRUE(SaveSettings());

    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(IniPath())));
    EXPECT_EQ(ReadBytes(target.string()), ToVector(EncodeSettings(g_app.settings)));
    // Nothing but the target may be left in its folder, such as a temporary file from the save.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.path() / "real"), fs::directory_iterator()),
              1);
    // Cleared so that the 12 below has to come from the file, read back through the link.
    g_app.settings = SettingsRecord{};
    ASSERT_TRUE(LoadSettings());
    EXPECT_EQ(g_app.settings.priority, 12);
}

TEST_F(SettingsFileTest, FailedSaveLeavesTheFileAsItWas) {
    struct Case {
        const char* what;
        void (*prepare)(const std::string& ini);
    };
    const Case cases[] = {
        {"read-only file",
         [](const std::string& ini) {
             // A rename asks for write permission on the folder, not on the file, so mode 0444
             // alone would not stop a replacement; the save has to refuse it.
             WriteBytes(ini, {5, 6, 7});
             ::chmod(ini.c_str(), 0444);
         }},
        {"a directory in its place", [](const std::string& ini) { fs::create_directory(ini); }},
    };
    for (const auto& c : cases) {
        // Each case gets its own folder, so that the count of entries at the end sees only what
        // this case made.
        TempDir dir;
        CurrentDirGuard cwd(dir.path());
        const std::string ini = dir.File(kSettingsFileName);
        c.prepare(ini);
        const bool wasFile = fs::is_regular_file(ini);
        const auto bytes = wasFile ? ReadBytes(ini) : std::vector<unsigned char>{};
        EXPECT_FALSE(SaveSettings()) << c.what;
        if (wasFile) {
            EXPECT_EQ(ReadBytes(ini), bytes) << c.what;
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
            << c.what;
    }
}

// The ACL of a file as getfacl prints it, without the comment lines that name it.
std::string AclOf(const std::string& path) {
    const ProcessResult acl = RunProcess({"/usr/bin/getfacl", "--omit-header", "--", path});
    EXPECT_EQ(acl.exitCode, 0) << "getfacl (package acl, see scripts/deps): " << acl.err;
    return acl.out;
}

// ASSERT_EQ returns from this helper only: after a failure the calling test is marked failed but
// runs on. It also needs a void function, which is why AclOf, returning a string, uses EXPECT_EQ.
void SetAcl(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/setfacl"};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProcessResult set = RunProcess(argv);
    ASSERT_EQ(set.exitCode, 0) << "setfacl (package acl, see scripts/deps): " << set.err;
}

// The replacing file carries the old one's user.* attributes and ACL, and no
// default ACL of the folder that the old file did not have.
TEST_F(SettingsFileTest, ReplaceKeepsExtendedAttributesAndAcls) {
    WriteBytes(IniPath(), {1, 2, 3});
    // Comes before SetAcl because, once a file has an extended ACL, chmod sets the ACL's mask
    // through the group bits.
    ASSERT_EQ(::chmod(IniPath().c_str(), 0640), 0);
    ASSERT_EQ(::setxattr(IniPath().c_str(), "user.keep", "kept", 4, 0), 0) << std::strerror(errno);
    SetAcl({"-m", "u:nobody:r,g:nogroup:rw", IniPath()});
    const std::string acl = AclOf(IniPath());
    // Makes sure the entry was really set; without it two plain ACLs would compare equal and prove
    // nothing.
    ASSERT_NE(acl.find("user:nobody:r--"), std::string::npos) << acl;
    struct stat before {};
    ASSERT_EQ(::stat(IniPath().c_str(), &before), 0);

    g_app.settings.interval = 300;
    ASSERT_TRUE(SaveSettings());
    struct stat after {};
    ASSERT_EQ(::stat(IniPath().c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "written in place, not replaced";
    EXPECT_EQ(ReadBytes(IniPath()), ToVector(EncodeSettings(g_app.settings)));
    char value[16] = {};
    // The attribute is stored without a NUL, so the length is 4; the zeroed buffer ends the string
    // for the next check.
    EXPECT_EQ(::getxattr(IniPath().c_str(), "user.keep", value, sizeof value), 4);
    EXPECT_EQ(std::string(value), "kept");
    EXPECT_EQ(AclOf(IniPath()), acl);
    // Compared with the mode read after SetAcl, not with 0640: the group bits now show the mask,
    // which setfacl widened to rw for the nogroup entry.
    EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);

    // A folder's default ACL, which a new file inherits, stays off a file
    // that had no ACL of its own.
    fs::remove(IniPath());
    // Written before the folder gets its default ACL, so this file inherits nothing, while a new
    // file made by the save would.
    WriteBytes(IniPath(), {1, 2, 3});
    ASSERT_EQ(::chmod(IniPath().c_str(), 0600), 0);
    const std::string plain = AclOf(IniPath());
    SetAcl({"-d", "-m", "u:nobody:rw", dir_.path().string()});
    ASSERT_TRUE(SaveSettings());
    EXPECT_EQ(AclOf(IniPath()), plain);
    struct stat saved {};
    ASSERT_EQ(::stat(IniPath().c_str(), &saved), 0);
    EXPECT_EQ(saved.st_mode & 07777, 0600u);
}

// korvane2.ini that is, or leads to, something other than a regular file: a
// save fails (the caller shows its failure text) and the thing stays what it
// was, where a rename would have put a regular file in its place.
TEST_F(SettingsFileTest, SaveNeverReplacesNorWritesWhatIsNotARegularFile) {
    struct Case {
        const char* what;
        const char* node;  // what the settings name is, or leads to
        mode_t type;
        bool linked;  // korvane2.ini a symbolic link to the node
    };
    const Case cases[] = {
        {"a symbolic link to a character device", "zero", S_IFCHR, true},
        {"a FIFO", kSettingsFileName, S_IFIFO, false},
        {"a symbolic link to a FIFO", "pipe", S_IFIFO, true},
    };
    // The device /dev/zero is, made here: its own node, not the system's.
    const dev_t zero = makedev(1, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        CurrentDirGuard cwd(dir.path());
        // The node's name is relative, so the guard above must already be in place. Making a
        // character device takes privilege on Linux, and the test stops here if that is refused.
        ASSERT_EQ(::mknod(c.node, c.type | 0666, c.type == S_IFCHR ? zero : 0), 0)
            << "mknod: " << std::strerror(errno);
        if (c.linked) fs::create_symlink(c.node, kSettingsFileName);
        g_app.settings.interval = 250;

        // Opening a FIFO for writing normally waits for a reader, and there is none here, so a
        // save that simply opened it would hang instead of failing.
        EXPECT_FALSE(SaveSettings());
        struct stat info {};
        // lstat does not follow links, so a link put in the node's place would be seen as a link.
        ASSERT_EQ(::lstat(c.node, &info), 0);
        EXPECT_EQ(info.st_mode & S_IFMT, c.type);
        if (c.type == S_IFCHR) {
            EXPECT_EQ(info.st_rdev, zero);
        }
        if (c.linked) {
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(kSettingsFileName)));
            EXPECT_EQ(fs::read_symlink(kSettingsFileName), c.node);
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
                  c.linked ? 2 : 1);
    }
}

}  // namespace
