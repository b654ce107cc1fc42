/*
 * Keeps a metrics file fresh for a collector that may read it at any moment. AfterPass marks the
 * file dirty when the metrics changed or the last write is too old, renders the text and writes it
 * beside the target, then renames it into place, so a reader finds the old file or the new one,
 * never half of one. A failed write leaves dirty_ set, which makes WantsPass ask for another pass.
 */
#include "textfile_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "export_log.h"
#include "platform/dos/full_io.h"

namespace {

constexpr std::string_view kTemporaryStem = ".korvane2.prom.";
constexpr std::size_t kTemporarySuffix = 6;  // mkstemp's XXXXXX
// node_exporter's scrape sees the file's age; an alert fires after five minutes.
constexpr auto kRewriteEvery = std::chrono::seconds(60);

// The stem's 15 characters and 6 letters or digits, 21 in all: ".korvane2.prom.a1B2c3" matches,
// "korvane2.prom" does not.
bool IsTemporaryName(std::string_view name) {
    if (name.size() != kTemporaryStem.size() + kTemporarySuffix) return false;
    if (name.substr(0, kTemporaryStem.size()) != kTemporaryStem) return false;
    for (char c : name.substr(kTemporaryStem.size())) {
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) return false;
    }
    return true;
}

}  // namespace

// Goes by name alone, not by who made the file, so it must run before this process has a temporary
// of its own in the directory.
unsigned RemoveTextfileTemporaries(const std::string& dir) {
    DIR* folder = ::opendir(dir.c_str());
    if (folder == nullptr) return 0;  // the first write says what is wrong
    unsigned removed = 0;
    while (const dirent* entry = ::readdir(folder)) {
        if (!IsTemporaryName(entry->d_name)) continue;
        struct stat st {};
        // Links are not followed, and anything but a regular file is left alone even when its name
        // fits.
        if (::fstatat(::dirfd(folder), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode)) {
            continue;
        }
        if (::unlinkat(::dirfd(folder), entry->d_name, 0) == 0) ++removed;
    }
    ::closedir(folder);
    return removed;
}

bool WriteTextfile(const std::string& dir, const std::string& text, std::string& error) {
    const std::string target = dir + "/korvane2.prom";
    // Not ending in .prom, so the collector skips it while it is written.
    std::string temporary = dir + "/" + std::string(kTemporaryStem) + "XXXXXX";
    // mkstemp writes the chosen name over the X's, hence the writable data(). The same directory
    // keeps the later rename within one file system.
    const int fd = ::mkstemp(temporary.data());
    // Reads errno when called, so cleaning up in between must put it back.
    const auto fail = [&](const char* what) {
        error =
            "--textfile " + dir + ": cannot " + what + " korvane2.prom: " + std::strerror(errno);
        return false;
    };
    if (fd < 0) return fail("write");
    // mkstemp creates the file for its owner only; the collector may run as another user.
    bool ok = ::fchmod(fd, 0644) == 0;
    if (ok) ok = WriteFull(fd, text.data(), text.size()).count == text.size();
    const int writeErrno = errno;
    if (::close(fd) != 0 && ok) ok = false;
    if (!ok) {
        ::unlink(temporary.c_str());
        errno = writeErrno;
        return fail("write");
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        // unlink may overwrite the reason the rename failed.
        const int renameErrno = errno;
        ::unlink(temporary.c_str());
        errno = renameErrno;
        return fail("replace");
    }
    return true;
}

void TextfileOutput::AddOptions(CLI::App& app) {
    app.add_option("--textfile", dir_,
                   "Write DIR/korvane2.prom for node_exporter's textfile collector")
        ->type_name("DIR");
}

ExportResult TextfileOutput::Start() {
    if (const unsigned removed = RemoveTextfileTemporaries(*dir_)) {
        ExportLog("--textfile " + *dir_ + ": removed " + std::to_string(removed) +
                  " temporary file(s) an earlier run left");
    }
    return std::nullopt;
}

// A file still to be written, or due for its rewrite with the time of a read.
bool TextfileOutput::WantsPass() const {
    // A failed write is thus tried again without waiting for a node to change.
    return dirty_ || std::chrono::steady_clock::now() - written_ >= kRewriteEvery;
}

ExportResult TextfileOutput::AfterPass(const ExportPass& pass) {
    const auto now = std::chrono::steady_clock::now();
    if (pass.metricsChanged || first_ || now - written_ >= kRewriteEvery) dirty_ = true;
    if (!dirty_) return std::nullopt;
    std::string text = RenderMetrics(*pass.metrics);
    // Added to the text at each write, so a rewrite with unchanged metrics still carries a new
    // read time.
    AppendLastReadMetric(text, pass.epochSeconds);
    std::string error;
    if (WriteTextfile(*dir_, text, error)) {
        dirty_ = false;
        // Moves only on success, so the file's age counts from the last good write.
        written_ = now;
        if (!lastError_.empty()) ExportLog("--textfile " + *dir_ + ": written again");
        lastError_.clear();
    } else if (first_) {
        // A first write that fails ends the exporter, since the directory is probably wrong; later
        // failures are only logged.
        return ExportFailure{kExitOutputFailed, error};
    } else if (error != lastError_) {
        // Said once per distinct error: ten passes on a full disk log one line.
        ExportLog(error + " (still trying)");
        lastError_ = error;
    }
    first_ = false;
    return std::nullopt;
}
