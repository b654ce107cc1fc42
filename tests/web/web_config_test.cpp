// The listener's web configuration: what is taken, what is refused and how it
// is said, the file's own checks, and the certificate and key it names (made
// by openssl for the test).
#include "web/web_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

// Follows a web configuration from text to usable TLS material. ParseWebConfig turns YAML into a
// WebConfig or a message naming the key at fault, and ReadWebConfig puts the file's own checks
// before it and resolves relative paths against the file's folder. LoadTlsMaterial then reads the
// certificate and key from the paths it is given and checks that they belong together. Each step
// returns false with the reason in error. The files come from the helpers MakeCertificate and
// Write, which work in a temporary folder. This hash stands in wherever a user needs a well-formed
// one.
const std::string kHash = "$2y$05$CCCCCCCCCCCCCCCCCCCCC.E5YPO9kmyuRGyh0XouQYb4YMJKvyOeW";

TEST(WebConfig, TakesTlsAndUsers) {
    // The same config goes through all the parses below, which also shows that each parse replaces
    // what the one before left and does not add to it.
    WebConfig config;
    std::string error;
    ASSERT_TRUE(
        ParseWebConfig("tls_server_config:\n"
                       "  cert_file: /etc/k/cert.pem\n"
                       "  key_file: key.pem\n"
                       "  min_version: TLS13\n"
                       "basic_auth_users:\n"
                       "  prom: " +
                           kHash + "\n  'ann lee': \"" + kHash + "\"\n",
                       config, error))
        << error;
    ASSERT_TRUE(config.tls);
    EXPECT_EQ(config.tls->certFile, "/etc/k/cert.pem");
    // Parsing from text knows no folder, so a relative path stays as written; ReadWebConfig is
    // what makes it relative to the file.
    EXPECT_EQ(config.tls->keyFile, "key.pem");
    EXPECT_EQ(config.tls->minimum, TlsMinimum::Tls13);
    // The quotes around the name and the hash belong to YAML and are gone from the result, and a
    // name may hold a space.
    EXPECT_EQ(config.basicAuthUsers, (BasicAuthUsers{{"prom", kHash}, {"ann lee", kHash}}));

    ASSERT_TRUE(ParseWebConfig("tls_server_config: {cert_file: c, key_file: k}\n", config, error));
    ASSERT_TRUE(config.tls);
    // Without min_version the minimum is TLS 1.2, although the parse before left TLS 1.3 in this
    // config.
    EXPECT_EQ(config.tls->minimum, TlsMinimum::Tls12);
    EXPECT_TRUE(config.basicAuthUsers.empty());

    // Empty text, a lone comment, a key without a value and an empty document are all accepted as
    // nothing configured, not refused as malformed.
    for (const char* nothing : {"", "# only a comment\n", "basic_auth_users:\n", "---\n"}) {
        ASSERT_TRUE(ParseWebConfig(nothing, config, error)) << nothing << ": " << error;
        EXPECT_FALSE(config.tls) << nothing;
        EXPECT_TRUE(config.basicAuthUsers.empty()) << nothing;
    }
}

TEST(WebConfig, RefusesWhatItCannotHonourByName) {
    struct Case {
        const char* what;
        std::string text;
        std::string said;  // a part of the message
    };
    const std::string tls = "tls_server_config:\n  cert_file: c\n  key_file: k\n";
    // Keys that are known but not supported get a different message from misspelt ones, and
    // neither is skipped silently: ignoring client_auth_type, say, would leave the listener more
    // open than its file asks. Where a key is named, the message gives its path from the top, such
    // as tls_server_config.cert_file. In the last cases C++ leaves \e and \n for YAML to decode
    // into control characters; the message shows the one in a user's name as ?, so a?b, and does
    // not pass it on to the terminal.
    const std::vector<Case> cases = {
        {"not YAML", "tls_server_config: [\n", "not YAML"},
        {"a list at the top", "- a\n- b\n", "must be a mapping"},
        {"unknown top key", "tls_config:\n  cert_file: c\n", "tls_config: unknown key (line 1)"},
        {"http server settings", "http_server_config:\n  http2: false\n",
         "http_server_config: not supported"},
        {"unknown tls key", tls + "  certfile: c\n",
         "tls_server_config.certfile: unknown key (line 4)"},
        {"client certificates", tls + "  client_auth_type: RequireAndVerifyClientCert\n",
         "tls_server_config.client_auth_type: not supported"},
        {"cipher suites", tls + "  cipher_suites: [TLS_AES_128_GCM_SHA256]\n",
         "tls_server_config.cipher_suites: not supported"},
        {"inline certificate", "tls_server_config:\n  cert: '-----BEGIN'\n  key_file: k\n",
         "tls_server_config.cert: not supported"},
        {"old version", tls + "  min_version: TLS11\n", "TLS11 is too old"},
        {"bad version", tls + "  min_version: TLS1.3\n", "must be TLS12 or TLS13, not \"TLS1.3\""},
        {"no key", "tls_server_config:\n  cert_file: c\n", "needs key_file too"},
        {"no certificate", "tls_server_config:\n  key_file: k\n", "needs cert_file too"},
        {"empty certificate", "tls_server_config:\n  cert_file: ''\n  key_file: k\n",
         "tls_server_config.cert_file: is empty"},
        {"certificate a list", "tls_server_config:\n  cert_file: [a]\n  key_file: k\n",
         "tls_server_config.cert_file: must be a text"},
        {"tls a text", "tls_server_config: yes\n", "tls_server_config: must be a mapping"},
        {"key twice", tls + "  key_file: k2\n", "tls_server_config.key_file: given twice"},
        {"top key twice", "basic_auth_users:\nbasic_auth_users:\n",
         "basic_auth_users: given twice"},
        {"users a list", "basic_auth_users: [prom]\n", "basic_auth_users: must be a mapping"},
        {"plain password", "basic_auth_users:\n  prom: secret\n",
         "basic_auth_users.prom: not a bcrypt hash"},
        {"md5 hash", "basic_auth_users:\n  prom: $apr1$abc$0123456789012345678901\n",
         "not a bcrypt hash"},
        {"no hash", "basic_auth_users:\n  prom:\n", "basic_auth_users.prom: must be a text"},
        {"colon in a name", "basic_auth_users:\n  'a:b': " + kHash + "\n", "may hold no ':'"},
        {"control character in a name", "basic_auth_users:\n  \"a\\eb\": " + kHash + "\n",
         "basic_auth_users.a?b: a key holds a control character"},
        {"control character in a version", tls + "  min_version: \"TLS\\e13\"\n",
         "tls_server_config.min_version: holds a control character"},
        {"control character in a path", "tls_server_config:\n  cert_file: \"a\\nb\"\n",
         "tls_server_config.cert_file: holds a control character"},
        {"user twice", "basic_auth_users:\n  prom: " + kHash + "\n  prom: " + kHash + "\n",
         "basic_auth_users.prom: given twice"},
    };
    for (const Case& c : cases) {
        // A fresh config and error for each case, so a message left by an earlier case cannot make
        // this one pass.
        WebConfig config;
        std::string error;
        EXPECT_FALSE(ParseWebConfig(c.text, config, error)) << c.what;
        EXPECT_NE(error.find(c.said), std::string::npos) << c.what << ": " << error;
    }
}

// A certificate for 127.0.0.1 and its key, made by openssl as a sysop would.
void MakeCertificate(const std::string& dir, const std::string& name, const char* more = "") {
    // The extra options go into the command unquoted so that they can be several words. They
    // should settle the pass phrase, with -nodes or -passout, or openssl may stop to ask for one.
    // The folder and name stand in single quotes and so must not hold one themselves.
    const std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 "
        "-days 2 -subj /CN=localhost -addext subjectAltName=IP:127.0.0.1 " +
        std::string(more) + " -keyout '" + dir + "/" + name + ".key' -out '" + dir + "/" + name +
        ".crt' 2>/dev/null";
    // ASSERT needs a function that returns void, and a failure leaves just this helper; the
    // calling test runs on and fails again at the files that were not made.
    ASSERT_EQ(std::system(command.c_str()), 0) << "openssl (run scripts/deps): " << command;
    // The key is set to 0600 whatever the umask or openssl chose, because LoadTlsMaterial refuses
    // a key that others can read.
    ASSERT_EQ(::chmod((dir + "/" + name + ".key").c_str(), 0600), 0);
}

void Write(const std::string& path, const std::string& text, mode_t mode) {
    // Replaces any old content, and the stream is closed before the mode is set. Opening an
    // existing file keeps its mode, so the chmod below is needed for rewritten files too.
    std::ofstream(path) << text;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

TEST(WebConfig, FileMustBePrivateAndPathsAreItsFolders) {
    TempDir dir;
    const std::string path = dir.File("web.yml");
    // Neither a.crt nor /k/a.key is created: reading the configuration just works out the paths,
    // and the files are opened later by LoadTlsMaterial.
    Write(path, "tls_server_config:\n  cert_file: a.crt\n  key_file: /k/a.key\n", 0600);
    WebConfig config;
    std::string error;
    ASSERT_TRUE(ReadWebConfig(path, config, error)) << error;
    // The relative path is taken from the folder of web.yml and not from the working directory,
    // while the absolute one below stays untouched.
    EXPECT_EQ(config.tls->certFile, dir.File("a.crt"));
    EXPECT_EQ(config.tls->keyFile, "/k/a.key");

    // The content is still the one accepted above; the mode alone now makes the file refused.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    EXPECT_FALSE(ReadWebConfig(path, config, error));
    EXPECT_NE(error.find(path + ": the web configuration file can be read by group or others"),
              std::string::npos)
        << error;
    EXPECT_FALSE(ReadWebConfig(dir.File("none.yml"), config, error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    // A folder can be opened for reading on Linux, so it is refused by its kind, with a message of
    // its own.
    EXPECT_FALSE(ReadWebConfig(dir.path().string(), config, error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    // Writing with 0600 also takes back the 0644 set above; otherwise the complaint would be about
    // the mode and the parser's message would not be reached. That message comes out with the
    // file's path in front.
    Write(path, "basic_auth_users: 7\n", 0600);
    EXPECT_FALSE(ReadWebConfig(path, config, error));
    EXPECT_NE(error.find(path + ": basic_auth_users: must be a mapping"), std::string::npos)
        << error;
}

TEST(WebConfig, CertificateAndItsOwnPrivateKeyAreTaken) {
    TempDir dir;
    const std::string d = dir.path().string();
    // Two separate pairs without a pass phrase, so that a's certificate can be tried with b's key,
    // and a third pair whose key is encrypted.
    MakeCertificate(d, "a", "-nodes");
    MakeCertificate(d, "b", "-nodes");
    MakeCertificate(d, "locked", "-passout pass:secret");
    // Readable by all, as a certificate may be: the case below expects a complaint about the
    // content and not about the mode.
    Write(d + "/garbage.crt", "not a certificate\n", 0644);
    // A copy is opened up, not a.key itself, which the other cases still need private.
    std::filesystem::copy_file(d + "/a.key", d + "/open.key");
    ASSERT_EQ(::chmod((d + "/open.key").c_str(), 0644), 0);

    TlsMaterial material;
    std::string error;
    ASSERT_TRUE(LoadTlsMaterial({d + "/a.crt", d + "/a.key", TlsMinimum::Tls13}, material, error))
        << error;
    // The material holds the PEM text of both files, not their paths.
    EXPECT_NE(material.certificatePem.find("BEGIN CERTIFICATE"), std::string::npos);
    EXPECT_NE(material.keyPem.find("PRIVATE KEY"), std::string::npos);
    EXPECT_EQ(material.minimum, TlsMinimum::Tls13);

    struct Case {
        const char* what;
        std::string cert, key, said;
    };
    // In the first case both files are good by themselves, so the refusal comes from comparing the
    // key with the certificate. Each case has one thing wrong, and the message must begin with the
    // file at fault, the certificate or the key; for the folder just the reason is checked.
    const std::vector<Case> cases = {
        {"another's key", d + "/a.crt", d + "/b.key", d + "/b.key: not the key of the certificate"},
        {"encrypted key", d + "/locked.crt", d + "/locked.key",
         d + "/locked.key: not an unencrypted PEM private key"},
        {"key others can read", d + "/a.crt", d + "/open.key",
         d + "/open.key: the key file can be read by group or others"},
        {"no certificate", d + "/garbage.crt", d + "/a.key",
         d + "/garbage.crt: no PEM certificate"},
        {"missing certificate", d + "/none.crt", d + "/a.key", d + "/none.crt: No such file"},
        {"missing key", d + "/a.crt", d + "/none.key", d + "/none.key: No such file"},
        {"certificate a folder", d, d + "/a.key", "not a regular file"},
    };
    // The material still holds the good pair from above; the cases check the return value and the
    // message, not what a failed load leaves in it.
    for (const Case& c : cases) {
        EXPECT_FALSE(LoadTlsMaterial({c.cert, c.key, TlsMinimum::Tls12}, material, error))
            << c.what;
        EXPECT_NE(error.find(c.said), std::string::npos) << c.what << ": " << error;
    }
}

}  // namespace
