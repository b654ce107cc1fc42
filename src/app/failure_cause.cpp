/*
 * Keeps one cause for the whole process, the last one noted, and builds a single line of text from
 * it, or from the caller's fallback when none is noted.
 */
#include "app/failure_cause.h"

#include "platform/text/cp437.h"

namespace {

struct Cause {
    std::string path;  // CP437, as stored
    std::string reason;
    bool noted = false;
};

Cause& TheCause() {
    static Cause cause;
    return cause;
}

}  // namespace

void NoteFailureCause(const char* path, const std::string& reason) {
    // A null path is stored as empty, which later drops the "path: " part.
    TheCause() = Cause{path != nullptr ? path : "", reason, true};
}

void ForgetFailureCause() {
    TheCause() = Cause{};
}

// Does not clear the cause, so repeated calls give the same line.
std::string FailureCauseLine(const char* fallback) {
    const Cause& cause = TheCause();
    std::string line = "korvane2: ";
    if (cause.noted) {
        if (!cause.path.empty()) line += Cp437ToUtf8(cause.path) + ": ";
        line += cause.reason;
    } else {
        // A message box's text, its line breaks as spaces.
        for (const char* c = fallback; c != nullptr && *c != '\0'; ++c) {
            line += *c == '\r' ? ' ' : *c;
        }
    }
    return line + "\n";
}
