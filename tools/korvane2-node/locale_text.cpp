/*
 * Turns text into code page 437 in two steps, from the locale's encoding to UTF-8 with iconv and
 * from there to code page 437. Pure ASCII skips both steps and a UTF-8 locale skips iconv. The
 * codeset comes from the locale in force, so setlocale must have run first.
 */
#include "locale_text.h"

#include <iconv.h>
#include <langinfo.h>

#include <cstring>

#include "platform/text/cp437.h"

namespace {

std::optional<std::string> ToUtf8(const std::string& text, const char* codeset) {
    iconv_t cd = iconv_open("UTF-8", codeset);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // Four output bytes for each input byte, plus four. Should that not do, iconv returns -1 and
    // the caller gets nullopt, not cut text.
    std::string out(text.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* to = out.data();
    std::size_t outLeft = out.size();
    const std::size_t rc = iconv(cd, &in, &inLeft, &to, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1) || inLeft != 0) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

bool IsAscii(const std::string& text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> LocaleTextToCp437(const std::string& text) {
    if (IsAscii(text)) return text;  // the same in every encoding this runs in
    const char* codeset = nl_langinfo(CODESET);
    if (codeset == nullptr) return std::nullopt;
    if (std::strcmp(codeset, "UTF-8") == 0) return Utf8ToCp437(text);
    const std::optional<std::string> utf8 = ToUtf8(text, codeset);
    if (!utf8) return std::nullopt;
    return Utf8ToCp437(*utf8);
}
