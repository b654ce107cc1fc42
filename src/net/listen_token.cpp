/*
 * Loads a listener's token from a private file and compares presented tokens with it.
 * ReadListenToken has ReadPrivateFirstLine open and check the file, then tests length, trims the
 * end and tests each character; token is written only after all of that passes. TokensEqual shares
 * no state with it and takes both strings from its caller.
 */
#include "net/listen_token.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/dos/private_file.h"

namespace {

bool TokenCharacter(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    // strchr also finds the terminating zero of its list, so a zero byte in the line would pass
    // without the second test.
    return std::strchr("-._~+/=", c) != nullptr && c != '\0';
}

}  // namespace

bool ReadListenToken(const std::string& path, std::string& token, std::string& error) {
    PrivateFileLine file = ReadPrivateFirstLine(path);
    switch (file.problem) {
        case PrivateFileProblem::None:
            break;
        case PrivateFileProblem::CannotOpen:
        case PrivateFileProblem::CannotRead:
            error = path + ": " + std::strerror(file.error);
            return false;
        case PrivateFileProblem::NotRegular:
            error = path + ": the token file is not a regular file";
            return false;
        case PrivateFileProblem::OthersCanRead:
            error = path + ": the token file can be read by group or others (chmod 600 it)";
            return false;
    }
    // Measured before the trim, so trailing blanks count: 1020 characters and 5 spaces are
    // refused.
    if (file.cut || file.line.size() > kMaxListenToken) {
        error = path + ": the token is longer than the " + std::to_string(kMaxListenToken) +
                " characters a listener takes";
        return false;
    }
    std::string text = std::move(file.line);
    // Only the end is trimmed; a blank at the start or inside stays and is refused below.
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) {
        text.pop_back();
    }
    if (text.empty()) {
        error = path + ": the token file holds no token";
        return false;
    }
    for (const char c : text) {
        if (!TokenCharacter(c)) {
            error = path +
                    ": the token may hold only letters, digits and - . _ ~ + / = (no spaces or "
                    "quotes)";
            return false;
        }
    }
    token = std::move(text);
    return true;
}

bool TokensEqual(std::string_view given, std::string_view expected) {
    // Every byte of expected is looked at whatever given holds, so the time
    // tells an attacker nothing about how much of a guess was right.
    unsigned char difference = given.size() == expected.size() ? 0 : 1;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const unsigned char g =
            i < given.size() ? static_cast<unsigned char>(given[i]) : static_cast<unsigned char>(0);
        // OR never clears a bit, so one mismatch, or the 1 set for unequal lengths, lasts to the
        // end.
        difference |= static_cast<unsigned char>(g ^ static_cast<unsigned char>(expected[i]));
    }
    // An empty expected token matches nothing, not even an empty given one.
    return difference == 0 && !expected.empty();
}
