#include "settings/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/app_state.h"
#include "app/settings_record.h"
#include "platform/dos/doscalls.h"
#include "platform/dos/full_io.h"
#include "platform/dos/regular_file.h"
#include "settings/extended_attributes.h"

namespace fs = std::filesystem;

namespace {

// Linux's own bound on a chain of symbolic links.
constexpr int kMaxLinkHops = 40;

void ApplyDefaults() {
    g_app.settings = SettingsRecord{};
    g_app.settings.interval = kDefaultInterval;
    g_app.settings.priority = kDefaultPriority;
    g_app.placementKnown = false;
}

// Reads up to the image's size; false on a read error.
bool ReadImage(int fd, SettingsImage& image) {
    return ReadFull(fd, image.data(), image.size()).error == 0;
}

bool WriteImage(int fd, const SettingsImage& image) {
    const FullTransfer written = WriteFull(fd, image.data(), image.size());
    return written.error == 0 && written.count == image.size();
}

// The file a save replaces: the settings file itself, or the end of its chain
// of symbolic links, so that the links survive the rename.
fs::path SaveTarget() {
    fs::path path = kSettingsFileName;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error))) return path;
        fs::path next = fs::read_symlink(path, error);
        if (error) return path;
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    return path;
}

void SyncDirectory(const fs::path& dir) {
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // the rename has happened; a failure here cannot undo it
    ::close(fd);
}

mode_t DefaultFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The record written over the old one in the file itself, where a new file
// cannot stand in for it: the folder takes no new file, the file has other
// links, or its owner, group or extended attributes could not be kept.
// Whole and flushed, or false.
bool WriteInPlace(const fs::path& target, const SettingsImage& image) {
    const int fd = OpenRegularFile(target.c_str(), O_WRONLY, AfterOpen::Blocking).fd;
    if (fd < 0) return false;
    bool ok = WriteImage(fd, image) && ::ftruncate(fd, static_cast<off_t>(image.size())) == 0 &&
              ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    return ok;
}

// Written in full beside the old file and renamed over it, so a crash leaves
// either the old record or the new one, never a short or mixed file. The new
// file gets the old one's owner, group, extended attributes (ACLs among them)
// and mode; NotFaithful, with nothing changed, where it cannot be made or
// cannot keep them.
enum class Replace { Done, Failed, NotFaithful };

Replace ReplaceAtomically(const fs::path& target, const struct stat* old,
                          const SettingsImage& image) {
    const fs::path dir = target.parent_path();
    std::string temp =
        ((dir.empty() ? fs::path(".") : dir) / ("." + target.filename().string() + ".XXXXXX"))
            .string();
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return old != nullptr ? Replace::NotFaithful : Replace::Failed;
    bool ok = true;
    if (old != nullptr) {
        struct stat made {};
        ok = ::fstat(fd, &made) == 0;
        // Only an owner or group that differs is set, so that no one needs a
        // right they lack for what would not change.
        const bool owned = !ok || (made.st_uid == old->st_uid && made.st_gid == old->st_gid) ||
                           ::fchown(fd, old->st_uid, old->st_gid) == 0;
        // After the owner, which would clear a capability attribute, and
        // before the mode, which an ACL set here would otherwise have changed.
        if (!owned || (ok && !CopyExtendedAttributes(target.c_str(), fd))) {
            ::close(fd);
            ::unlink(temp.c_str());
            return Replace::NotFaithful;
        }
    }
    ok = ok && ::fchmod(fd, old != nullptr ? old->st_mode & 07777 : DefaultFileMode()) == 0 &&
         WriteImage(fd, image) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return Replace::Failed;
    }
    SyncDirectory(dir);
    return Replace::Done;
}

}  // namespace

bool LoadSettings() {
    // A regular file only: anything else by that name counts as a file that
    // cannot be read.
    const int fd = OpenRegularFile(kSettingsFileName, O_RDONLY, AfterOpen::AsOpened).fd;
    if (fd < 0) {
        ApplyDefaults();
        return false;
    }
    SettingsImage image{};
    const bool read = ReadImage(fd, image);
    ::close(fd);
    if (!read) {  // an I/O error
        ApplyDefaults();
        return false;
    }
    g_app.settings = DecodeSettings(image);
    g_app.placementKnown = true;
    if (g_app.settings.interval < kMinLoadedInterval) g_app.settings.interval = kMinLoadedInterval;
    return true;
}

bool SaveSettings() {
    const fs::path target = SaveTarget();
    struct stat old {};
    const bool exists = ::stat(target.c_str(), &old) == 0;
    // Something by that name that cannot be followed (a loop of links).
    std::error_code error;
    if (!exists && fs::exists(fs::symlink_status(target, error))) return false;
    // Only a regular file is the settings file: a device, a FIFO or a folder
    // by that name (or at the end of its links) is neither replaced nor
    // written into, as loading never reads one.
    if (exists && !S_ISREG(old.st_mode)) return false;
    // The rename would replace a read-only file that opening it for writing
    // could not; keep the file's own protection in force.
    if (exists && DosQueryPathInfo(target.c_str(), ACCESS_WRITE) != NO_ERROR) return false;
    const SettingsImage image = EncodeSettings(g_app.settings);
    // A file with other links is written into, since a rename would cut them.
    if (exists && old.st_nlink > 1) return WriteInPlace(target, image);
    switch (ReplaceAtomically(target, exists ? &old : nullptr, image)) {
        case Replace::Done:
            return true;
        case Replace::NotFaithful:
            return WriteInPlace(target, image);
        case Replace::Failed:
            break;
    }
    return false;
}
