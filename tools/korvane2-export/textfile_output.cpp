#include "textfile_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "export_log.h"
#include "platform/dos/full_io.h"

bool WriteTextfile(const std::string& dir, const std::string& text, std::string& error) {
    const std::string target = dir + "/korvane2.prom";
    // Not ending in .prom, so the collector skips it while it is written.
    std::string temporary = dir + "/.korvane2.prom.XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    const auto fail = [&](const char* what) {
        error =
            "--textfile " + dir + ": cannot " + what + " korvane2.prom: " + std::strerror(errno);
        return false;
    };
    if (fd < 0) return fail("write");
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

ExportResult TextfileOutput::AfterPass(const ExportPass& pass) {
    if (pass.metricsChanged) dirty_ = true;
    if (!dirty_) return std::nullopt;
    std::string error;
    if (WriteTextfile(*dir_, RenderMetrics(*pass.metrics, std::nullopt), error)) {
        dirty_ = false;
        if (!lastError_.empty()) ExportLog("--textfile " + *dir_ + ": written again");
        lastError_.clear();
    } else if (first_) {
        return ExportFailure{kExitOutputFailed, error};
    } else if (error != lastError_) {
        ExportLog(error + " (still trying)");
        lastError_ = error;
    }
    first_ = false;
    return std::nullopt;
}
