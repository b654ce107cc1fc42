#include "settings/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/dos/doscalls.h"
#include "settings/settings_record.h"
#include "shell/app_state.h"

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
    std::size_t done = 0;
    while (done < image.size()) {
        ssize_t n = ::read(fd, image.data() + done, image.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool WriteImage(int fd, const SettingsImage& image) {
    std::size_t done = 0;
    while (done < image.size()) {
        ssize_t n = ::write(fd, image.data() + done, image.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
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

mode_t NewFileMode(const fs::path& target) {
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0) return info.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

void SyncDirectory(const fs::path& dir) {
    int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // the rename has happened; a failure here cannot undo it
    ::close(fd);
}

}  // namespace

bool LoadSettings() {
    // Without blocking, and a regular file only: a FIFO by that name would
    // hold the start in open() for ever, deaf to every signal. Anything else
    // counts as a file that cannot be read.
    int fd = ::open(kSettingsFileName, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat info {};
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd);
        fd = -1;
    }
    if (fd < 0) {
        ApplyDefaults();
        return false;
    }
    SettingsImage image{};
    const bool read = ReadImage(fd, image);
    ::close(fd);
    if (!read) {  // a directory by that name, or an I/O error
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
    // The rename would replace a read-only file that opening it for writing
    // could not; keep the file's own protection in force.
    std::error_code error;
    if (fs::exists(fs::symlink_status(target, error)) &&
        DosQueryPathInfo(target.c_str(), ACCESS_WRITE) != NO_ERROR) {
        return false;
    }
    const fs::path dir = target.parent_path();
    // Written in full beside the old file and renamed over it, so a crash leaves
    // either the old record or the new one, never a short or mixed file.
    std::string temp =
        ((dir.empty() ? fs::path(".") : dir) / ("." + target.filename().string() + ".XXXXXX"))
            .string();
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return false;
    const SettingsImage image = EncodeSettings(g_app.settings);
    bool ok = ::fchmod(fd, NewFileMode(target)) == 0 && WriteImage(fd, image) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    SyncDirectory(dir);
    return true;
}
