/*
 * Turns the listener's YAML configuration into a WebConfig and loads the certificate and key it
 * names. ReadWebConfig reads the file, has ParseWebConfig hand each section to ParseTls or
 * ParseUsers, and then resolves the two TLS paths. LoadTlsMaterial is a separate, later step that
 * opens those paths as they stand and has GnuTLS try the pair. Each step stops at its first
 * problem, returning false with a message in error.
 */
#include "web/web_config.h"

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>
#include <yaml-cpp/yaml.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

#include "platform/dos/private_file.h"
#include "platform/text/config_yaml.h"

namespace {

// Ample for a configuration, a chain of certificates or a key.
constexpr std::size_t kMostBytes = 256 * 1024;

// Keys of the format that this listener does not honour: refused with a word
// on what it does take, rather than as unknown.
const std::set<std::string, std::less<>> kTlsKeysNotTaken = {
    "cert",
    "key",
    "client_auth_type",
    "client_ca_file",
    "client_ca",
    "client_allowed_sans",
    "cipher_suites",
    "curve_preferences",
    "max_version",
    "prefer_server_cipher_suites",
};

// Fills a local WebTlsConfig and moves it into config at the very end, so a section refused
// halfway leaves config.tls unset. A section with no value counts as not given and succeeds, also
// leaving it unset.
bool ParseTls(const YAML::Node& node, WebConfig& config, std::string& error) {
    if (node.IsNull()) return true;
    if (!node.IsMap()) {
        error = "tls_server_config: must be a mapping of cert_file, key_file and min_version" +
                YamlWhere(node);
        return false;
    }
    std::vector<YamlEntry> keys;
    if (!YamlKeysOf(node, "tls_server_config.", keys, error)) return false;
    WebTlsConfig tls;
    // Records that each key was present, for the check after the loop, since the keys may come in
    // any order.
    bool cert = false, key = false;
    for (const auto& [name, keyNode, value] : keys) {
        const std::string path = "tls_server_config." + name;
        if (name == "cert_file") {
            if (!YamlTextValue(value, path, tls.certFile, error)) return false;
            cert = true;
        } else if (name == "key_file") {
            if (!YamlTextValue(value, path, tls.keyFile, error)) return false;
            key = true;
        } else if (name == "min_version") {
            std::string version;
            if (!YamlTextValue(value, path, version, error)) return false;
            // Compared exactly, so "tls12" is refused. Without min_version, the default of
            // WebTlsConfig stands.
            if (version == "TLS12") {
                tls.minimum = TlsMinimum::Tls12;
            } else if (version == "TLS13") {
                tls.minimum = TlsMinimum::Tls13;
            } else if (version == "TLS10" || version == "TLS11") {
                error = path + ": " + version + " is too old to be safe; give TLS12 or TLS13" +
                        YamlWhere(value);
                return false;
            } else {
                error =
                    path + ": must be TLS12 or TLS13, not \"" + version + "\"" + YamlWhere(value);
                return false;
            }
        } else if (kTlsKeysNotTaken.count(name) != 0) {
            // Refused just as an unknown key is; the difference is the message. Both point at the
            // key's place in the file, while a bad min_version points at the value's.
            error = path +
                    ": not supported by korvane2-export (it takes cert_file, key_file and "
                    "min_version)" +
                    YamlWhere(keyNode);
            return false;
        } else {
            error = path + ": unknown key" + YamlWhere(keyNode);
            return false;
        }
    }
    // Names the missing one: with cert_file alone the message asks for key_file. With neither, as
    // when min_version stands alone, it asks for cert_file first.
    if (!cert || !key) {
        error = std::string("tls_server_config: needs ") + (cert ? "key_file" : "cert_file") +
                " too" + YamlWhere(node);
        return false;
    }
    config.tls = std::move(tls);
    return true;
}

// Adds users to config one by one as they pass, so after a failure those before the bad entry are
// already in it; config is for use when the result is true.
bool ParseUsers(const YAML::Node& node, WebConfig& config, std::string& error) {
    if (node.IsNull()) return true;
    if (!node.IsMap()) {
        error =
            "basic_auth_users: must be a mapping of user names to bcrypt hashes" + YamlWhere(node);
        return false;
    }
    std::vector<YamlEntry> keys;
    if (!YamlKeysOf(node, "basic_auth_users.", keys, error)) return false;
    for (const auto& [user, keyNode, value] : keys) {
        const std::string path = "basic_auth_users." + user;
        if (user.empty()) {
            error = "basic_auth_users: a user name is empty" + YamlWhere(keyNode);
            return false;
        }
        // Basic authentication sends name and password joined as name:password and splits them at
        // the first colon, so a name holding one could not be matched.
        if (user.find(':') != std::string::npos) {
            error = path + ": a user name may hold no ':'" + YamlWhere(keyNode);
            return false;
        }
        std::string hash;
        if (!YamlTextValue(value, path, hash, error)) return false;
        // Checked while loading, so a plain password or a cut-off hash stops the configuration
        // with its place in the file instead of showing up as a failed login.
        if (!IsBcryptHash(hash)) {
            error = path +
                    ": not a bcrypt hash (60 characters starting $2y$, $2b$ or $2a$ and the cost, "
                    "as htpasswd -nBC 10 USER makes)" +
                    YamlWhere(value);
            return false;
        }
        config.basicAuthUsers.emplace(user, std::move(hash));
    }
    return true;
}

// Puts a read's outcome into words, or gives an empty string when the file can be used. The path
// is left to the caller, which adds it in front. The size is looked at after the switch, since a
// file that was read without a problem may still have been cut at the limit.
std::string PrivateProblem(const PrivateFileText& file, const std::string& what) {
    switch (file.problem) {
        case PrivateFileProblem::None:
            break;
        case PrivateFileProblem::CannotOpen:
        case PrivateFileProblem::CannotRead:
            return std::strerror(file.error);
        case PrivateFileProblem::NotRegular:
            return "the " + what + " is not a regular file";
        case PrivateFileProblem::OthersCanRead:
            return "the " + what + " can be read by group or others (chmod 600 it)";
    }
    if (file.cut) return "the " + what + " is larger than " + std::to_string(kMostBytes) + " bytes";
    return "";
}

// A certificate is no secret: any regular file it may be.
bool ReadCertificate(const std::string& path, std::string& text, std::string& error) {
    PrivateFileText file = ReadRegularFileText(path, kMostBytes);
    if (file.problem == PrivateFileProblem::NotRegular) {
        error = path + ": the certificate file is not a regular file";
    } else if (file.problem != PrivateFileProblem::None) {
        error = path + ": " + std::strerror(file.error);
    } else if (file.cut) {
        error =
            path + ": the certificate file is larger than " + std::to_string(kMostBytes) + " bytes";
    } else {
        // Set on success alone; on every failure the caller's text stays as it was.
        text = std::move(file.text);
        return true;
    }
    return false;
}

// What GnuTLS makes of the pair: the same check the listener's start makes,
// here with a message that says which file is at fault.
bool CheckPair(const WebTlsConfig& tls, const TlsMaterial& material, std::string& error) {
    // The casts are there because gnutls_datum_t has no const form. Both datums borrow the strings
    // of material, which must stay unchanged until the last import below. The sizes fit an
    // unsigned: LoadTlsMaterial lets through at most 262144 bytes per file.
    gnutls_datum_t cert{
        reinterpret_cast<unsigned char*>(const_cast<char*>(material.certificatePem.data())),
        static_cast<unsigned>(material.certificatePem.size())};
    gnutls_datum_t key{reinterpret_cast<unsigned char*>(const_cast<char*>(material.keyPem.data())),
                       static_cast<unsigned>(material.keyPem.size())};
    gnutls_x509_crt_t* certificates = nullptr;
    unsigned count = 0;
    // Certificate and key are first parsed each on its own, so that a bad file can be named; the
    // pair is tried after that.
    int rc = gnutls_x509_crt_list_import2(&certificates, &count, &cert, GNUTLS_X509_FMT_PEM, 0);
    if (rc < 0 || count == 0) {
        error = tls.certFile + ": no PEM certificate in it (" +
                (rc < 0 ? gnutls_strerror(rc) : "empty") + ")";
        return false;
    }
    // The import allocated both the array and each certificate in it, so both are released. The
    // credentials below parse the PEM text again and need neither.
    for (unsigned i = 0; i < count; ++i) gnutls_x509_crt_deinit(certificates[i]);
    gnutls_free(certificates);
    gnutls_x509_privkey_t privateKey = nullptr;
    gnutls_x509_privkey_init(&privateKey);
    // With no password and GNUTLS_PKCS_PLAIN, an encrypted key fails here rather than prompting
    // for one.
    rc = gnutls_x509_privkey_import2(privateKey, &key, GNUTLS_X509_FMT_PEM, nullptr,
                                     GNUTLS_PKCS_PLAIN);
    // Released before rc is looked at, so that the failure path does not leak it; the message
    // needs just the code.
    gnutls_x509_privkey_deinit(privateKey);
    if (rc < 0) {
        error = tls.keyFile + ": not an unencrypted PEM private key (" + gnutls_strerror(rc) + ")";
        return false;
    }
    gnutls_certificate_credentials_t credentials = nullptr;
    if (gnutls_certificate_allocate_credentials(&credentials) < 0) {
        error = "cannot check the certificate: out of memory";
        return false;
    }
    // This call compares the key with the certificate. The credentials serve for the test alone
    // and are dropped at once, whatever the result.
    rc = gnutls_certificate_set_x509_key_mem(credentials, &cert, &key, GNUTLS_X509_FMT_PEM);
    gnutls_certificate_free_credentials(credentials);
    if (rc == GNUTLS_E_CERTIFICATE_KEY_MISMATCH) {
        error = tls.keyFile + ": not the key of the certificate in " + tls.certFile;
        return false;
    }
    // Both files parsed and no mismatch was reported, so the message names the two of them.
    if (rc < 0) {
        error =
            tls.certFile + ", " + tls.keyFile + ": cannot be used (" + gnutls_strerror(rc) + ")";
        return false;
    }
    return true;
}

}  // namespace

// Starts from a fresh WebConfig, so nothing of an earlier configuration survives, even when the
// text is refused. Messages carry no file name, as the text may come from anywhere; ReadWebConfig
// adds it.
bool ParseWebConfig(std::string_view text, WebConfig& config, std::string& error) {
    config = WebConfig{};
    YAML::Node root;
    if (!LoadYaml(text, root, error)) return false;
    if (!root.IsDefined() || root.IsNull()) return true;  // an empty file: nothing asked for
    if (!root.IsMap()) {
        error = "must be a mapping of tls_server_config and basic_auth_users" + YamlWhere(root);
        return false;
    }
    std::vector<YamlEntry> keys;
    if (!YamlKeysOf(root, "", keys, error)) return false;
    for (const auto& [name, keyNode, value] : keys) {
        if (name == "tls_server_config") {
            if (!ParseTls(value, config, error)) return false;
        } else if (name == "basic_auth_users") {
            if (!ParseUsers(value, config, error)) return false;
        } else if (name == "http_server_config") {
            error = name +
                    ": not supported by korvane2-export (it takes tls_server_config and "
                    "basic_auth_users)" +
                    YamlWhere(keyNode);
            return false;
        } else {
            error = name + ": unknown key" + YamlWhere(keyNode);
            return false;
        }
    }
    return true;
}

// The file goes through ReadPrivateFile, as it may hold password hashes: one that group or others
// can read is refused before any of it is parsed.
bool ReadWebConfig(const std::string& path, WebConfig& config, std::string& error) {
    const PrivateFileText file = ReadPrivateFile(path, kMostBytes);
    if (const std::string problem = PrivateProblem(file, "web configuration file");
        !problem.empty()) {
        error = path + ": " + problem;
        return false;
    }
    std::string reason;
    if (!ParseWebConfig(file.text, config, reason)) {
        error = path + ": " + reason;
        return false;
    }
    // Done here because ParseWebConfig does not know the file's path. For /etc/demo/web.yml,
    // cert_file: web.crt is taken from /etc/demo, not from the working directory.
    if (config.tls) {
        const std::string folder = FolderOf(path);
        config.tls->certFile = ResolvedPath(folder, config.tls->certFile);
        config.tls->keyFile = ResolvedPath(folder, config.tls->keyFile);
    }
    return true;
}

// Expects paths already resolved by ReadWebConfig. Material is cleared first but filled step by
// step, so after a failure it may hold a certificate without its key, or a pair that does not
// match; use it when the result is true.
bool LoadTlsMaterial(const WebTlsConfig& tls, TlsMaterial& material, std::string& error) {
    material = TlsMaterial{};
    material.minimum = tls.minimum;
    if (!ReadCertificate(tls.certFile, material.certificatePem, error)) return false;
    // Unlike the certificate, the key must not be readable by group or others.
    const PrivateFileText key = ReadPrivateFile(tls.keyFile, kMostBytes);
    if (const std::string problem = PrivateProblem(key, "key file"); !problem.empty()) {
        error = tls.keyFile + ": " + problem;
        return false;
    }
    material.keyPem = key.text;
    // Comes last because it needs both texts, and its verdict is the result of the whole load.
    return CheckPair(tls, material, error);
}
