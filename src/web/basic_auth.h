// HTTP basic authentication against bcrypt hashes, as Prometheus's own
// exporters take them in their web configuration: the password a client sends
// is hashed with the stored hash's salt and cost and the results compared in
// constant time.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

// User name -> bcrypt hash ($2y$, $2b$ or $2a$).
using BasicAuthUsers = std::map<std::string, std::string, std::less<>>;

// Whether hash has a bcrypt hash's form: $2a$, $2b$ or $2y$, a cost from 04
// to 31, and 53 characters of salt and digest.
bool IsBcryptHash(std::string_view hash);

// Whether password hashes to hash. False for a password holding a NUL byte,
// which no hash can stand for.
bool PasswordMatchesHash(std::string_view password, const std::string& hash);

// Whether an Authorization header ("Basic " and base64 of user:password)
// names one of users with its password. An unknown user costs as much time
// as a known one, so the time tells nothing of which names exist.
bool BasicAuthPasses(const BasicAuthUsers& users, std::string_view authorization);
