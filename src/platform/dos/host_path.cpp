/*
 * Finds the bytes that name a stored path on this system. ASCII goes through untouched; other text
 * becomes UTF-8 and, in a locale with another codeset, passes through iconv. The result is used
 * only if a file by that name exists, so each failure on the way falls back to the stored bytes.
 */
#include "platform/dos/host_path.h"

#include <iconv.h>
#include <langinfo.h>
#include <sys/stat.h>

#include <cstring>
#include <optional>

#include "platform/text/cp437.h"
#include "platform/tick_path.h"

namespace {

std::optional<std::string> FromUtf8(const std::string& utf8, const char* codeset) {
    iconv_t cd = iconv_open(codeset, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // Four output bytes for each input byte and four spare; if a codeset needs more, iconv fails
    // and the conversion is given up.
    std::string out(utf8.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* to = out.data();
    std::size_t outLeft = out.size();
    const std::size_t rc = iconv(cd, &in, &inLeft, &to, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1) || inLeft != 0) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace

TICK_PATH bool IsAsciiPath(const char* path) {
    for (const char* p = path; *p != '\0'; ++p) {
        if (static_cast<unsigned char>(*p) >= 0x80) return false;
    }
    return true;
}

std::string HostPath(const char* cp437) {
    if (cp437 == nullptr) return {};
    if (IsAsciiPath(cp437)) return cp437;  // the same in every encoding this runs in
    const std::string utf8 = Cp437ToUtf8(cp437);
    const char* codeset = nl_langinfo(CODESET);
    std::optional<std::string> converted;
    if (codeset != nullptr &&
        (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0)) {
        converted = utf8;
    } else if (codeset != nullptr) {
        converted = FromUtf8(utf8, codeset);
    }
    struct stat info {};
    // lstat does not follow links, so a symbolic link whose target is gone still counts as an
    // existing name.
    if (converted && ::lstat(converted->c_str(), &info) == 0) return *converted;
    return cp437;
}
