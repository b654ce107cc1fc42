/*
 * Weighs what a request carries against the listener's token and its basic authentication users,
 * and reads and writes the cookie that holds the token. DecideAccess tries the address, basic
 * authentication, the bearer header and the cookie in that order, and the first match settles the
 * answer. No state is kept between calls.
 */
#include "web/web_access.h"

#include "net/listen_token.h"

namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Lowers the letters of text alone, so prefix must be given in lower case: "Basic " matches "basic
// " because 'B' (66) plus 32 is 'b' (98).
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const char a = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
        if (a != prefix[i]) return false;
    }
    return true;
}

}  // namespace

// The first pair with the name wins, and case counts. With name t, the header a=1; t="xyz" skips
// the first pair and gives xyz without its quotes. The result is a view into header, so it lasts
// no longer than that text.
std::optional<std::string_view> CookieValue(std::string_view header, std::string_view name) {
    while (!header.empty()) {
        const std::size_t end = header.find(';');
        const std::string_view pair = Trim(header.substr(0, end));
        const std::size_t equals = pair.find('=');
        if (equals != std::string_view::npos && Trim(pair.substr(0, equals)) == name) {
            std::string_view value = Trim(pair.substr(equals + 1));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                value = value.substr(1, value.size() - 2);
            }
            return value;
        }
        if (end == std::string_view::npos) break;
        header.remove_prefix(end + 1);
    }
    return std::nullopt;
}

std::string TokenCookieName(unsigned port) {
    return "korvane2_token_" + std::to_string(port);
}

AccessDecision DecideAccess(std::string_view token, const AccessRequest& request,
                            std::string_view cookieName) {
    return DecideAccess(token, BasicAuthUsers{}, request, cookieName);
}

AccessDecision DecideAccess(std::string_view token, const BasicAuthUsers& users,
                            const AccessRequest& request, std::string_view cookieName) {
    if (token.empty() && users.empty()) return AccessDecision::Allowed;
    // The right token in the address always gets the cookie, in an answer
    // that keeps the address out of the browser's history.
    if (!token.empty() && request.queryToken && TokensEqual(*request.queryToken, token)) {
        return AccessDecision::SetCookie;
    }
    if (!users.empty() && request.authorization &&
        StartsWithNoCase(Trim(*request.authorization), "basic ") &&
        BasicAuthPasses(users, *request.authorization)) {
        return AccessDecision::Allowed;
    }
    // Must come before the checks below: they would otherwise compare an empty token with an empty
    // bearer or cookie value.
    if (token.empty()) return AccessDecision::Refused;
    // A wrong bearer token does not refuse the request yet, as the cookie may still match. The 7
    // skipped characters are "bearer " itself.
    if (request.authorization && StartsWithNoCase(*request.authorization, "bearer ")) {
        if (TokensEqual(Trim(request.authorization->substr(7)), token)) {
            return AccessDecision::Allowed;
        }
    }
    if (request.cookie) {
        const auto value = CookieValue(*request.cookie, cookieName);
        if (value && TokensEqual(*value, token)) return AccessDecision::Allowed;
    }
    return AccessDecision::Refused;
}

// Gives the header's value without its name or line end. With no Expires or Max-Age, the browser
// keeps the cookie for its session.
std::string TokenCookieHeader(std::string_view token, std::string_view cookieName, bool secure) {
    return std::string(cookieName) + "=" + std::string(token) +
           "; Path=/; HttpOnly; SameSite=Strict" + (secure ? "; Secure" : "");
}
