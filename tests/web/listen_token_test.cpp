// The listener's token: read only from a file its owner alone can read, and
// asked of every request as a bearer header, a cookie, or one ?token= visit.
#include "net/listen_token.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "support/temp_dir.h"
#include "web/loopback.h"
#include "web/web_access.h"

namespace {

// One token file, with its content and mode, and what reading it must give.
struct TokenFileCase {
    const char* what;
    std::string content;
    mode_t mode;
    bool accepted;
    std::string tokenOrError;  // the token read, or a part of the message
};

TEST(ListenToken, ReadsOnlyAPrivateFileWithOneUsableToken) {
    // Only the first line counts, and blanks and the carriage return at its end are cut: "abc123
    // \r\n" gives "abc123". The limit is tried on both sides, 1024 taken and 1025 refused, and
    // 5000 must give the same message.
    const std::vector<TokenFileCase> cases = {
        {"plain", "s3cret-Token_1.2~+/=", 0600, true, "s3cret-Token_1.2~+/="},
        {"line break and spaces after", "abc123  \r\nsecond line\n", 0400, true, "abc123"},
        {"group can read", "abc123\n", 0640, false, "can be read by group or others"},
        {"others can read", "abc123\n", 0604, false, "can be read by group or others"},
        {"empty", "\n", 0600, false, "holds no token"},
        {"space inside", "abc 123\n", 0600, false, "only letters, digits"},
        {"quote inside", "abc\"123\n", 0600, false, "only letters, digits"},
        {"semicolon inside", "abc;123\n", 0600, false, "only letters, digits"},
        {"longest taken", std::string(1024, 'k') + "\n", 0600, true, std::string(1024, 'k')},
        {"one longer", std::string(1025, 'k') + "\n", 0600, false, "longer than the 1024"},
        {"longer than is read", std::string(5000, 'k') + "\n", 0600, false, "longer than the 1024"},
    };
    TempDir dir;
    for (const TokenFileCase& c : cases) {
        const std::string path = dir.File("token");
        // The case before may have left the file with mode 0400, which an ordinary user cannot
        // open for writing, so the old content would stay.
        std::filesystem::remove(path);
        // The unnamed stream closes at the end of this statement, so the content is on file before
        // it is read.
        std::ofstream(path) << c.content;
        // Set after the writing, as 0400 would forbid it, and with chmod because the umask does
        // not alter the bits given here.
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        std::string token, error;
        EXPECT_EQ(ReadListenToken(path, token, error), c.accepted) << c.what << ": " << error;
        if (c.accepted) {
            EXPECT_EQ(token, c.tokenOrError) << c.what;
        } else {
            EXPECT_NE(error.find(c.tokenOrError), std::string::npos) << c.what << ": " << error;
            // Whatever the reason for the refusal, the message has to name the file too.
            EXPECT_NE(error.find(path), std::string::npos) << c.what << ": " << error;
            EXPECT_EQ(token, "") << c.what;
        }
    }
}

// Compares the whole message, so its form is fixed: the path, a colon and the system's own text
// for a missing file.
TEST(ListenToken, MissingFileNamesTheFileAndTheReason) {
    TempDir dir;
    std::string token, error;
    EXPECT_FALSE(ReadListenToken(dir.File("none"), token, error));
    EXPECT_EQ(error, dir.File("none") + ": No such file or directory");
}

// Lengths are tried both ways, a shorter and a longer string with the same beginning, so comparing
// only the common part would fail.
TEST(ListenToken, TokensEqualOnlyWhenEveryByteAndTheLengthAgree) {
    EXPECT_TRUE(TokensEqual("abc", "abc"));
    EXPECT_FALSE(TokensEqual("abd", "abc"));
    EXPECT_FALSE(TokensEqual("ab", "abc"));
    EXPECT_FALSE(TokensEqual("abcd", "abc"));
    EXPECT_FALSE(TokensEqual("", "abc"));
    EXPECT_FALSE(TokensEqual("", ""));  // no token set never matches anything
    // The explicit length keeps the zero byte, making four bytes against three. A comparison that
    // stops at a zero byte would call them equal.
    EXPECT_FALSE(TokensEqual(std::string("abc\0", 4), "abc"));
}

// The request's members are given by position: the authorization header, the cookie header, then
// the token from the address.
struct AccessCase {
    const char* what;
    AccessRequest request;
    AccessDecision decision;
};

TEST(WebAccess, TokenMustComeAsBearerCookieOrOneAddressVisit) {
    // A token in the address answers SetCookie even when the right cookie came along, so the
    // address is decided before the cookie.
    const std::vector<AccessCase> cases = {
        {"nothing", {}, AccessDecision::Refused},
        {"bearer", {"Bearer tok3n", {}, {}}, AccessDecision::Allowed},
        {"bearer in lower case", {"bearer tok3n", {}, {}}, AccessDecision::Allowed},
        {"bearer wrong", {"Bearer tok3x", {}, {}}, AccessDecision::Refused},
        {"bearer prefix only", {"Bearer tok3", {}, {}}, AccessDecision::Refused},
        {"basic scheme", {"Basic tok3n", {}, {}}, AccessDecision::Refused},
        {"cookie", {{}, "a=1; korvane2_token_9464=tok3n; b=2", {}}, AccessDecision::Allowed},
        {"cookie wrong", {{}, "korvane2_token_9464=nope", {}}, AccessDecision::Refused},
        {"cookie of another port", {{}, "korvane2_token_9465=tok3n", {}}, AccessDecision::Refused},
        {"other cookie with the token", {{}, "other=tok3n", {}}, AccessDecision::Refused},
        {"address", {{}, {}, "tok3n"}, AccessDecision::SetCookie},
        {"address wrong", {{}, {}, "tok3"}, AccessDecision::Refused},
        {"address with cookie",
         {{}, "korvane2_token_9464=tok3n", "tok3n"},
         AccessDecision::SetCookie},
    };
    for (const AccessCase& c : cases) {
        // Browsers share cookies between the ports of one host, so the port is part of the name: a
        // cookie for 9465 does not count at 9464, even with the right token.
        EXPECT_EQ(DecideAccess("tok3n", c.request, TokenCookieName(9464)), c.decision) << c.what;
    }
    // With no token set, a request that brings nothing is allowed, although TokensEqual says false
    // for two empty strings. Keep the two rules apart.
    EXPECT_EQ(DecideAccess("", {}, TokenCookieName(9464)), AccessDecision::Allowed);
}

// HttpOnly hides the cookie from scripts and SameSite=Strict keeps it out of requests that other
// sites start.
TEST(WebAccess, CookieKeepsTheTokenFromScriptsAndOtherSites) {
    EXPECT_EQ(TokenCookieHeader("abc", TokenCookieName(9464), true),
              "korvane2_token_9464=abc; Path=/; HttpOnly; SameSite=Strict; Secure");
    // Without the third argument Secure is left off, since a browser would not send such a cookie
    // back over plain HTTP.
    EXPECT_EQ(TokenCookieHeader("abc", TokenCookieName(9464)),
              "korvane2_token_9464=abc; Path=/; HttpOnly; SameSite=Strict");
    // The value comes without its quotes and the blank before the semicolon, and no blank is
    // needed after the semicolon in front of the name.
    EXPECT_EQ(CookieValue("x=1;korvane2_token_80=\"abc\" ; y=2", TokenCookieName(80)),
              std::optional<std::string_view>("abc"));
    // The name for port 80 is the beginning of the one for 8080, so the whole name up to the
    // equals sign has to match.
    EXPECT_EQ(CookieValue("korvane2_token_8080=abc", TokenCookieName(80)), std::nullopt);
}

TEST(Loopback, OnlyAddressesOfThisMachineAreLoopback) {
    for (const char* address : {"127.0.0.1", "127.255.0.9", "::1", "[::1]", "::ffff:127.0.0.1"}) {
        EXPECT_TRUE(IsLoopbackAddress(address)) << address;
    }
    for (const char* address : {"0.0.0.0", "::", "192.168.1.5", "128.0.0.1", "::ffff:10.0.0.1",
                                "localhost", "", "127.0.0.1x", "[::1"}) {
        EXPECT_FALSE(IsLoopbackAddress(address)) << address;
    }
}

}  // namespace
