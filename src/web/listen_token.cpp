/*
 * Reads a token from the first line of a file, and compares two tokens. The file's kind and mode
 * are checked before its text is read, and token is written only when every check has passed;
 * otherwise error says which one failed.
 */
#include "web/listen_token.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

constexpr std::size_t kMaxTokenFile = 4096;

bool TokenCharacter(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    // strchr also finds the zero that ends the list, so '\0' has to be refused by itself.
    return std::strchr("-._~+/=", c) != nullptr && c != '\0';
}

}  // namespace

bool ReadListenToken(const std::string& path, std::string& token, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // Closes the descriptor on every return below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    // Asks about the open descriptor, not the path, so what is checked is the file that is read.
    if (::fstat(fd, &info) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = path + ": the token file is not a regular file";
        return false;
    }
    if ((info.st_mode & (S_IRGRP | S_IROTH)) != 0) {
        error = path + ": the token file can be read by group or others (chmod 600 it)";
        return false;
    }
    std::string text(kMaxTokenFile, '\0');
    std::size_t got = 0;
    // One read may give fewer bytes than asked, so it goes on until the end of the file or a full
    // buffer.
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = path + ": " + std::strerror(errno);
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    text.resize(got);
    const std::size_t lineEnd = text.find('\n');
    if (lineEnd != std::string::npos) text.resize(lineEnd);
    // Only blanks at the end are cut; one within the line stays and is refused below.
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
        // Bits are only ever added, so one difference anywhere stays to the end.
        difference |= static_cast<unsigned char>(g ^ static_cast<unsigned char>(expected[i]));
    }
    // An empty expected token matches nothing, not even an empty given one.
    return difference == 0 && !expected.empty();
}
