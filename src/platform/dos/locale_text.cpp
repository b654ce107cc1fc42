#include "platform/dos/locale_text.h"

#include <iconv.h>
#include <langinfo.h>

#include <cstring>

#include "platform/text/cp437.h"

namespace {

bool IsAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// The codesets whose text is taken as UTF-8: UTF-8 itself, and plain ASCII,
// in which no byte above 0x7F is valid and the terminal is most likely UTF-8.
bool ReadsAsUtf8(const char* codeset) {
    return codeset == nullptr || codeset[0] == '\0' || std::strcmp(codeset, "UTF-8") == 0 ||
           std::strcmp(codeset, "utf8") == 0 || std::strcmp(codeset, "ANSI_X3.4-1968") == 0 ||
           std::strcmp(codeset, "ASCII") == 0;
}

std::optional<std::string> ToUtf8(std::string_view text, const char* codeset) {
    iconv_t cd = iconv_open("UTF-8", codeset);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out(text.size() * 4 + 4, '\0');
    std::string in(text);
    char* from = in.data();
    std::size_t inLeft = in.size();
    char* to = out.data();
    std::size_t outLeft = out.size();
    const std::size_t rc = iconv(cd, &from, &inLeft, &to, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1) || inLeft != 0) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace

std::optional<std::string> LocaleTextToCp437(std::string_view text) {
    if (IsAscii(text)) return std::string(text);  // the same in every encoding this runs in
    const char* codeset = nl_langinfo(CODESET);
    if (ReadsAsUtf8(codeset)) return Utf8ToCp437(text);
    const std::optional<std::string> utf8 = ToUtf8(text, codeset);
    if (!utf8) return std::nullopt;
    return Utf8ToCp437(*utf8);
}
