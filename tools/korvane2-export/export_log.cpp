#include "export_log.h"

#include <cstdio>

void ExportLog(const std::string& text) {
    std::fprintf(stderr, "korvane2-export: %s\n", text.c_str());
    std::fflush(stderr);
}
