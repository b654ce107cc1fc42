#include "export_log.h"

#include <unistd.h>

void ExportLog(const std::string& text) {
    // One write for the line, so that lines from several threads never mix.
    const std::string line = "korvane2-export: " + text + "\n";
    [[maybe_unused]] const ssize_t wrote = ::write(STDERR_FILENO, line.data(), line.size());
}
