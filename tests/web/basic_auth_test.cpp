// Basic authentication against bcrypt hashes: known hashes of the bcrypt
// test suite in each of the three prefixes, and the Authorization headers a
// client may send, right and wrong.
#include "web/basic_auth.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "web/web_access.h"

namespace {

// Published bcrypt test vectors (cost 5); the three prefixes hash ASCII alike.
const std::string kUU = "$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW";    // U*U
// Made with the same salt as kUU, so the two differ in the password alone. The text starts at the
// cost: 57 characters, which a three-character prefix brings to the 60 of a whole bcrypt hash.
const std::string kUUU = "$05$CCCCCCCCCCCCCCCCCCCCC.VGOzA784oUp/Z0DY336zx7pLYAy0lwK";   // U*U*
const std::string kUUUU = "$05$XXXXXXXXXXXXXXXXXXXXXOAcXxm9kjPGEMsLznoKqmqw7tc8WCx4a";  // U*U*U

// Takes text that is already base64 and does not encode or check it, so a test can also pass in
// malformed credentials.
std::string Basic(const std::string& base64) {
    return "Basic " + base64;
}

TEST(BasicAuth, KnownHashesMatchTheirPasswordsOnlyInEveryPrefix) {
    // The prefix is a plain C string; adding a std::string to it gives the whole hash as a new
    // string, for example "$2a" + "$05$CC...".
    for (const char* prefix : {"$2a", "$2b", "$2y"}) {
        EXPECT_TRUE(PasswordMatchesHash("U*U", prefix + kUU)) << prefix;
        EXPECT_TRUE(PasswordMatchesHash("U*U*", prefix + kUUU)) << prefix;
        EXPECT_TRUE(PasswordMatchesHash("U*U*U", prefix + kUUUU)) << prefix;
        // The longer password is refused against the hash of its first three characters, so a
        // matching beginning is not enough.
        EXPECT_FALSE(PasswordMatchesHash("U*U*", prefix + kUU)) << prefix;
        EXPECT_FALSE(PasswordMatchesHash("", prefix + kUU)) << prefix;
        EXPECT_FALSE(PasswordMatchesHash("u*u", prefix + kUU)) << prefix;
        // The explicit length 5 keeps the zero byte and the x after it. Hashing that stops at the
        // first zero byte would see just U*U and wrongly match, so the whole length must count.
        EXPECT_FALSE(PasswordMatchesHash(std::string("U*U\0x", 5), prefix + kUU)) << prefix;
    }
}

TEST(BasicAuth, HashFormIsChecked) {
    struct Case {
        std::string hash;
        bool bcrypt;
    };
    // The form is judged without any password: prefix, two decimal digits of cost, exactly 60
    // characters, and the bcrypt alphabet. Costs 03 and 32 lie just outside bcrypt's range of 4 to
    // 31, "1a" is no decimal number, cutting to 59 or adding an x breaks the length, and the final
    // ! is outside the alphabet.
    const std::vector<Case> cases = {
        {"$2y" + kUU, true},
        {"$2b" + kUU, true},
        {"$2a" + kUU, true},
        {"$2x" + kUU, false},                           // the old buggy variant
        {"$1$abcdefgh$0123456789abcdefghijkl", false},  // MD5
        {"$2y$03$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW", false},  // cost too low
        {"$2y$32$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW", false},  // too high
        {"$2y$1a$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW", false},
        {("$2y" + kUU).substr(0, 59), false},
        {"$2y" + kUU + "x", false},
        {"$2y$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOe!", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsBcryptHash(c.hash), c.bcrypt) << c.hash;
}

TEST(BasicAuth, AuthorizationHeadersRightAndWrong) {
    // The two users have different passwords, so ann sending U*U, which is right for prom, shows
    // that a password counts for its own user and not for the whole list.
    const BasicAuthUsers users = {{"prom", "$2y" + kUU}, {"ann", "$2b" + kUUU}};
    struct Case {
        const char* what;
        std::string header;
        bool passes;
    };
    // base64 of "prom:U*U" is cHJvbTpVKlU=, "ann:U*U*" YW5uOlUqVSo=.
    const std::vector<Case> cases = {
        {"right", Basic("cHJvbTpVKlU="), true},
        {"other user right", Basic("YW5uOlUqVSo="), true},
        {"scheme in capitals, spaces", "  BASIC   cHJvbTpVKlU=  ", true},
        {"wrong password", Basic("cHJvbTpVKlUq"), false},         // prom:U*U*
        {"other user's password", Basic("YW5uOlUqVQ=="), false},  // ann:U*U
        {"unknown user", Basic("Ym9iOlUqVQ=="), false},           // bob:U*U
        {"no colon", Basic("cHJvbQ=="), false},                   // prom
        {"user only", Basic("cHJvbTo="), false},                  // prom:
        {"not base64", Basic("cHJvbTpVKlU"), false},
        {"bad character", Basic("cHJvbTpV*lU="), false},
        {"padding inside", Basic("cH==bTpVKlU="), false},
        {"bearer", "Bearer cHJvbTpVKlU=", false},
        {"empty", "", false},
        {"scheme only", "Basic ", false},
    };
    for (const Case& c : cases) EXPECT_EQ(BasicAuthPasses(users, c.header), c.passes) << c.what;
    // With no users even well-formed credentials fail here. That an open listener lets everyone in
    // is decided by DecideAccess, as the "neither" case of the next test shows.
    EXPECT_FALSE(BasicAuthPasses({}, Basic("cHJvbTpVKlU=")));
}

TEST(BasicAuth, EitherTheTokenOrAUserIsEnough) {
    const BasicAuthUsers users = {{"prom", "$2y" + kUU}};
    const std::string cookie = TokenCookieName(9464);
    struct Case {
        const char* what;
        std::string token;
        BasicAuthUsers users;
        // Filled in the order Authorization header, Cookie header, token from the address.
        AccessRequest request;
        AccessDecision decision;
    };
    const std::string right = Basic("cHJvbTpVKlU=");
    // Decodes to prom:U*U*, a known user with a wrong password; its 12 characters need no padding.
    const std::string wrong = Basic("cHJvbTpVKlUq");
    const std::string bearer = "Bearer tok";
    const std::string tokenCookie = cookie + "=tok";
    // Each way in counts only if it is configured: a bearer is refused when there are just users,
    // and a right user when there is just a token. With both set, one that passes is enough, so a
    // good cookie makes up for a wrong password. A token in the address still answers SetCookie,
    // and nothing configured means Allowed.
    const std::vector<Case> cases = {
        {"users only, right", "", users, {right, {}, {}}, AccessDecision::Allowed},
        {"users only, wrong", "", users, {wrong, {}, {}}, AccessDecision::Refused},
        {"users only, nothing", "", users, {}, AccessDecision::Refused},
        {"users only, a bearer", "", users, {bearer, {}, {}}, AccessDecision::Refused},
        {"both, user", "tok", users, {right, {}, {}}, AccessDecision::Allowed},
        {"both, bearer", "tok", users, {bearer, {}, {}}, AccessDecision::Allowed},
        {"both, wrong user but the cookie",
         "tok",
         users,
         {wrong, tokenCookie, {}},
         AccessDecision::Allowed},
        {"both, wrong user", "tok", users, {wrong, {}, {}}, AccessDecision::Refused},
        {"both, token visit", "tok", users, {{}, {}, "tok"}, AccessDecision::SetCookie},
        {"token only, a user", "tok", {}, {right, {}, {}}, AccessDecision::Refused},
        {"neither", "", {}, {}, AccessDecision::Allowed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecideAccess(c.token, c.users, c.request, cookie), c.decision) << c.what;
    }
}

}  // namespace
