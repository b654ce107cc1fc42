/*
 * Builds one settings record from the options, encodes it and writes the image as the whole
 * content of the named file. The path text is checked before the file is opened, so a rejected
 * value leaves an existing file as it was.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "app/settings_record.h"
#include "commands.h"
#include "platform/dos/locale_text.h"
#include "sim_file.h"

int RunSettings(const SettingsOptions& options) {
    SettingsRecord record{};
    // Stored in code page 437, as the Settings dialog stores what is typed.
    const std::optional<std::string> path = LocaleTextToCp437(options.usernet);
    if (!path) {
        Complain(
            "--usernet holds a character that code page 437 lacks, or one the locale "
            "cannot read");
        return kExitBadValue;
    }
    // Counts bytes after conversion. An equal size is refused too, which keeps the field's last
    // byte free: an 80-byte field would take 79.
    if (path->size() >= sizeof record.usernetPath) {
        Complain("--usernet is at most " + std::to_string(sizeof record.usernetPath - 1) +
                 " characters");
        return kExitBadValue;
    }
    // Copies no terminator; the bytes behind the path stay as record{} set them.
    std::memcpy(record.usernetPath, path->data(), path->size());
    record.interval = options.interval;
    record.priority = options.priority;
    record.placement.x = options.x;
    record.placement.y = options.y;
    record.placement.cx = options.cx;
    record.placement.cy = options.cy;
    // The flags the window system reports for a maximised frame.
    if (options.maximized) record.placement.fl = SWP_SHOW | SWP_MAXIMIZE;
    const SettingsImage image = EncodeSettings(record);

    const int fd = ::open(options.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        Complain(options.file + ": " + std::strerror(errno));
        return kExitFailure;
    }
    const bool written =
        ::write(fd, image.data(), image.size()) == static_cast<ssize_t>(image.size());
    // Saved here because close can overwrite errno.
    const int error = errno;
    // close stands first so that the descriptor is released even after a failed write.
    if (::close(fd) != 0 || !written) {
        Complain(options.file + ": " + std::strerror(written ? errno : error));
        return kExitFailure;
    }
    return kExitOk;
}
