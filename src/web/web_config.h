// The listener's web configuration, in the file format Prometheus's own
// exporters take with --web.config.file: TLS (a certificate, its key and the
// lowest protocol version) and users for basic authentication with bcrypt
// hashes. Only what the listener can honour is taken; any other key or value
// is refused by name, so a setting is never silently without effect.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "web/basic_auth.h"

enum class TlsMinimum { Tls12, Tls13 };

struct WebTlsConfig {
    std::string certFile;  // as given; relative to the file's folder
    std::string keyFile;
    TlsMinimum minimum = TlsMinimum::Tls12;
};

struct WebConfig {
    std::optional<WebTlsConfig> tls;
    BasicAuthUsers basicAuthUsers;
};

// Parses the text of a web configuration. On a refusal returns false with
// what and where in error (a key's path, as tls_server_config.min_version).
bool ParseWebConfig(std::string_view text, WebConfig& config, std::string& error);

// Reads and parses the file at path, which must be a regular file that only
// its owner can read (it holds password hashes and names the key). Relative
// certificate and key paths are made relative to the file's folder. Errors
// name the file.
bool ReadWebConfig(const std::string& path, WebConfig& config, std::string& error);

// The certificate chain and key a TLS listener serves with, both PEM.
struct TlsMaterial {
    std::string certificatePem;
    std::string keyPem;
    TlsMinimum minimum = TlsMinimum::Tls12;
};

// Reads the certificate and the key named by tls and checks that they are a
// certificate and its unencrypted key. The key file must be a regular file
// that only its owner can read. Errors name the file at fault.
bool LoadTlsMaterial(const WebTlsConfig& tls, TlsMaterial& material, std::string& error);
