/*
 * Decides whether an Authorization header names a known user with the right password.
 * BasicAuthPasses strips the scheme, decodes the base64, splits user from password and passes the
 * latter to PasswordMatchesHash, which hashes it with crypt_rn and compares the texts. Nothing is
 * kept between calls. IsBcryptHash is a separate check of a hash's form that this path does not
 * call.
 */
#include "web/basic_auth.h"

#include <crypt.h>

#include <cstring>
#include <memory>
#include <optional>

#include "net/listen_token.h"

namespace {

// Seven characters of prefix, such as $2b$10$, and 53 of salt and digest.
constexpr std::size_t kBcryptLength = 60;

// The alphabet of bcrypt's own base64, which has '.' where the standard one has '+', and uses no
// padding.
bool BcryptCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '/';
}

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Standard base64 with its padding; nullopt for anything else.
std::optional<std::string> Base64Decoded(std::string_view text) {
    // An empty text passes and decodes to an empty string, which BasicAuthPasses then refuses for
    // want of a colon.
    if (text.size() % 4 != 0) return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int values[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // Padding counts only in the last two places of the last group; anywhere else '=' has
            // no value and fails below.
            if (c == '=' && last && k >= 2) {
                values[k] = 0;
                ++padding;
                continue;
            }
            if (padding > 0) return std::nullopt;  // nothing after padding
            values[k] = Base64Value(c);
            if (values[k] < 0) return std::nullopt;
        }
        // Four values of 6 bits make three bytes. "TQ==" gives 19 and 16, so the top byte is 77,
        // 'M', and the two paddings hold back the other bytes.
        const unsigned bits =
            static_cast<unsigned>(values[0] << 18 | values[1] << 12 | values[2] << 6 | values[3]);
        out += static_cast<char>(bits >> 16 & 0xFF);
        if (padding < 2) out += static_cast<char>(bits >> 8 & 0xFF);
        if (padding < 1) out += static_cast<char>(bits & 0xFF);
    }
    return out;
}

}  // namespace

bool IsBcryptHash(std::string_view hash) {
    if (hash.size() != kBcryptLength) return false;
    // strchr() also finds the NUL that ends "aby", so a NUL in that place is ruled out on its own.
    if (hash.substr(0, 2) != "$2" || std::strchr("aby", hash[2]) == nullptr || hash[2] == '\0' ||
        hash[3] != '$' || hash[6] != '$')
        return false;
    if (hash[4] < '0' || hash[4] > '9' || hash[5] < '0' || hash[5] > '9') return false;
    const int cost = (hash[4] - '0') * 10 + (hash[5] - '0');
    if (cost < 4 || cost > 31) return false;
    for (const char c : hash.substr(7)) {
        if (!BcryptCharacter(c)) return false;
    }
    return true;
}

bool PasswordMatchesHash(std::string_view password, const std::string& hash) {
    // crypt_rn() reads up to the first NUL, so without this any text added after a NUL would still
    // match.
    if (password.find('\0') != std::string_view::npos) return false;
    const std::string phrase(password);
    // Large (tens of KiB) and private to this call: any thread may check.
    auto data = std::make_unique<crypt_data>();
    std::memset(data.get(), 0, sizeof *data);
    // The stored hash serves as the setting: crypt_rn() takes method, cost and salt from its
    // start.
    const char* result = crypt_rn(phrase.c_str(), hash.c_str(), data.get(), sizeof *data);
    // A failure gives null or a text starting with '*', never the hash.
    if (result == nullptr || result[0] == '*') return false;
    return TokensEqual(result, hash);
}

bool BasicAuthPasses(const BasicAuthUsers& users, std::string_view authorization) {
    // Also needed further down, where the first user's hash stands in for an unknown one.
    if (users.empty()) return false;
    while (!authorization.empty() && authorization.front() == ' ') authorization.remove_prefix(1);
    constexpr std::string_view kScheme = "basic ";
    if (authorization.size() < kScheme.size()) return false;
    for (std::size_t i = 0; i < kScheme.size(); ++i) {
        const char c = authorization[i];
        // The scheme's name is matched without regard to case, as HTTP asks.
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c) != kScheme[i]) return false;
    }
    std::string_view encoded = authorization.substr(kScheme.size());
    while (!encoded.empty() && encoded.front() == ' ') encoded.remove_prefix(1);
    while (!encoded.empty() && encoded.back() == ' ') encoded.remove_suffix(1);
    const std::optional<std::string> decoded = Base64Decoded(encoded);
    if (!decoded) return false;
    // The first colon splits: "a:b:c" is user "a" with password "b:c".
    const std::size_t colon = decoded->find(':');
    if (colon == std::string::npos) return false;
    const std::string_view user = std::string_view(*decoded).substr(0, colon);
    const std::string_view password = std::string_view(*decoded).substr(colon + 1);
    const auto found = users.find(user);
    if (found == users.end()) {
        // The same work as for a user of the file, whatever it gives.
        PasswordMatchesHash(password, users.begin()->second);
        return false;
    }
    return PasswordMatchesHash(password, found->second);
}
