// The hosts file: a whole example taken as it stands, each refusal with its
// reason and line, and the secrets it names read only from private files and
// never quoted back.
#include "hosts/hosts_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "hosts/host_secrets.h"
#include "support/temp_dir.h"

namespace {

// The temporary stream closes at the end of its statement, so the text is on file before the mode
// is changed. chmod sets the exact mode, which the umask would otherwise alter for a new file.
// Opening truncates, so a test can write the same path again. The assert returns from this helper
// only; the calling test runs on, marked as failed.
void WriteFile(const std::string& path, const std::string& text, mode_t mode) {
    std::ofstream(path) << text;
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

const char kExample[] =
    "# Three hosts by their exporters, two more through a broker.\n"
    "hosts:\n"
    "  - name: bbs1\n"
    "    url: http://127.0.0.1:9464/\n"
    "    token_file: bbs1.token\n"
    "  - name: bbs2\n"
    "    url: https://bbs2.example:9464\n"
    "    user: prom\n"
    "    password_file: /etc/korvane2/bbs2.password\n"
    "    ca_file: ca.crt\n"
    "  - {name: bbs-3, url: 'http://[::1]:9465/board'}\n"
    "brokers:\n"
    "  - url: mqtts://broker.example:8883\n"
    "    prefix: bbs/site\n"
    "    user: hub\n"
    "    password_file: broker.password\n"
    "    hosts: [bbs4, bbs5]\n"
    "  - url: mqtt://127.0.0.1\n"
    "    prefix: more\n";

TEST(HostsFile, TakesTheWholeExampleWithPathsFromItsFolder) {
    HostsFile hosts;
    std::string error;
    // The folder is passed with its closing slash, and relative paths are expected to come out
    // joined to it.
    ASSERT_TRUE(ParseHostsFile(kExample, "/srv/hub/", hosts, error)) << error;
    // Asserted, since the references and indexes below would run past the end of a shorter list.
    ASSERT_EQ(hosts.exporters.size(), 3u);
    const ExporterHost& one = hosts.exporters[0];
    EXPECT_EQ(one.name, "bbs1");
    EXPECT_EQ(one.url, "http://127.0.0.1:9464");  // the slash off: routes are added to it
    EXPECT_EQ(one.tokenFile, "/srv/hub/bbs1.token");
    // Lines count from 1: the comment is 1, "hosts:" is 2 and the first entry starts on 3.
    EXPECT_EQ(one.line, 3);
    const ExporterHost& two = hosts.exporters[1];
    EXPECT_EQ(two.user, "prom");
    // An absolute path stays as written; only relative ones such as ca.crt get the folder in
    // front.
    EXPECT_EQ(two.passwordFile, "/etc/korvane2/bbs2.password");
    EXPECT_EQ(two.caFile, "/srv/hub/ca.crt");
    // A path within the URL is kept; only a closing slash is taken off, as for bbs1.
    EXPECT_EQ(hosts.exporters[2].url, "http://[::1]:9465/board");
    // A host may go without a token or a user; neither is an error.
    EXPECT_TRUE(hosts.exporters[2].tokenFile.empty() && hosts.exporters[2].user.empty());
    ASSERT_EQ(hosts.brokers.size(), 2u);
    EXPECT_EQ(hosts.brokers[0].url, "mqtts://broker.example:8883");
    EXPECT_EQ(hosts.brokers[0].prefix, "bbs/site");
    EXPECT_EQ(hosts.brokers[0].passwordFile, "/srv/hub/broker.password");
    EXPECT_EQ(hosts.brokers[0].hosts, (std::vector<std::string>{"bbs4", "bbs5"}));
    EXPECT_TRUE(hosts.brokers[1].hosts.empty());  // every host under the prefix
}

TEST(HostsFile, RefusesWhatItCannotHonourWithTheReasonAndLine) {
    // The error is a fragment looked for anywhere in the message, so a row can give just the part
    // that matters to it.
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"", "must be a mapping of hosts and brokers"},
        {"hosts: [\n", "not YAML: "},
        {"hosts: []\n", "names no host and no broker"},
        {"host:\n  - {name: a, url: 'http://h'}\n",
         "host: unknown key (the file takes hosts and brokers) (line 1)"},
        {"hosts:\n  - {url: 'http://h'}\n", "hosts[1]: needs a name (line 2)"},
        {"hosts:\n  - name: a\n", "hosts[1]: needs a url (line 2)"},
        {"hosts:\n  - {name: 'a b', url: 'http://h'}\n",
         "hosts[1].name: \"a b\" is not a host name"},
        {"hosts:\n  - {name: a/b, url: 'http://h'}\n", "is not a host name"},
        {"hosts:\n  - {name: '-a', url: 'http://h'}\n", "is not a host name"},
        {"hosts:\n  - {name: a, url: 'ftp://h'}\n",
         "hosts[1].url: must start with http:// or https:// (line 2)"},
        {"hosts:\n  - {name: a, url: 'http://u:pw@h'}\n",
         "hosts[1].url: holds a user or password; give user and password_file instead"},
        {"hosts:\n  - {name: a, url: 'http://h:0'}\n", "the port must be a number from 1 to 65535"},
        {"hosts:\n  - {name: a, url: 'http://h:99999'}\n", "the port must be a number"},
        {"hosts:\n  - {name: a, url: 'http://:80'}\n", "names no host"},
        {"hosts:\n  - {name: a, url: 'http://h/?token=x'}\n",
         "a base URL takes no query or fragment"},
        {"hosts:\n  - {name: a, url: 'http://h', password: x}\n",
         "hosts[1].password: secrets are not taken in the hosts file; name a file with "
         "password_file"},
        {"hosts:\n  - {name: a, url: 'http://h', token: x}\n", "name a file with token_file"},
        {"hosts:\n  - {name: a, url: 'http://h', user: prom}\n",
         "hosts[1].user: needs password_file too"},
        {"hosts:\n  - {name: a, url: 'http://h', password_file: p}\n",
         "hosts[1].password_file: needs user too"},
        {"hosts:\n  - {name: a, url: 'http://h', token_file: t, user: u, password_file: p}\n",
         "hosts[1]: give token_file or user and password_file, not both"},
        {"hosts:\n  - {name: a, url: 'http://h', ca_file: c}\n",
         "hosts[1].ca_file: only for https:// URLs"},
        {"hosts:\n  - {name: a, url: 'http://h', user: 'a:b', password_file: p}\n",
         "a user name may hold no ':'"},
        {"hosts:\n  - {name: a, url: 'http://h', colour: red}\n", "hosts[1].colour: unknown key"},
        {"hosts:\n  - {name: a, url: 'http://h', name: b}\n", "hosts[1].name: given twice"},
        {"hosts:\n  - {name: a, url: 'http://h'}\n  - {name: a, url: 'http://g'}\n",
         "host a: named twice (line 3)"},
        {"hosts:\n  - {name: a, url: 'http://h'}\nbrokers:\n  - {url: 'mqtt://b', prefix: p, "
         "hosts: [a]}\n",
         "host a: named twice (line 4)"},
        {"brokers:\n  - {url: 'mqtt://b'}\n", "brokers[1]: needs a prefix"},
        {"brokers:\n  - {url: 'tcp://b', prefix: p}\n", "must start with mqtt:// or mqtts://"},
        {"brokers:\n  - {url: 'mqtt://b/bbs', prefix: p}\n",
         "brokers[1].url: the topic prefix goes in prefix, not in the URL"},
        {"brokers:\n  - {url: 'mqtt://b', prefix: 'bbs/#'}\n", "may hold no MQTT wildcard"},
        {"brokers:\n  - {url: 'mqtt://b', prefix: '$SYS'}\n", "may not start with '$'"},
        {"brokers:\n  - {url: 'mqtt://b', prefix: 'bbs/'}\n", "may have no empty level"},
        {"brokers:\n  - {url: 'mqtt://b', prefix: p, ca_file: c}\n",
         "brokers[1].ca_file: only for mqtts:// URLs"},
        {"brokers:\n  - {url: 'mqtt://b', prefix: p, token_file: t}\n",
         "brokers[1].token_file: unknown key"},
        {"brokers:\n  - {url: 'mqtt://b', prefix: p, hosts: a}\n",
         "brokers[1].hosts: must be a list of host names"},
        {"brokers:\n  - {url: 'mqtt://b', prefix: p, hosts: ['a+b']}\n",
         "brokers[1].hosts[1]: \"a+b\" is not a host name"},
        {"hosts:\n  - {name: \"a\\eb\", url: 'http://h'}\n",
         "hosts[1].name: holds a control character"},
    };
    for (const Case& c : cases) {
        // Made anew for each row, so that neither entries nor an error from an earlier row can
        // satisfy this one.
        HostsFile hosts;
        std::string error;
        EXPECT_FALSE(ParseHostsFile(c.text, "", hosts, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << "\n -> " << error;
    }
}

TEST(HostsFile, ReadsTheFileAndNamesItInErrors) {
    TempDir dir;
    HostsFile hosts;
    std::string error;
    EXPECT_FALSE(ReadHostsFile(dir.File("none.yml"), hosts, error));
    EXPECT_EQ(error, dir.File("none.yml") + ": No such file or directory");
    // A folder exists and can often be opened for reading, so it has its own refusal, distinct
    // from that of a missing file.
    EXPECT_FALSE(ReadHostsFile(dir.path().string(), hosts, error));
    EXPECT_EQ(error, dir.path().string() + ": not a regular file");
    WriteFile(dir.File("hosts.yml"), "hosts:\n  - {name: a, url: 'ftp://h'}\n", 0644);
    EXPECT_FALSE(ReadHostsFile(dir.File("hosts.yml"), hosts, error));
    // The parser's own message, with its line number, follows the file's path.
    EXPECT_EQ(error, dir.File("hosts.yml") +
                         ": hosts[1].url: must start with http:// or https:// (line 2)");
    // The file may be readable by others, as it holds only the names of secret files. The token
    // file "t" does not exist, and the read still succeeds: secrets are not opened at this stage.
    WriteFile(dir.File("hosts.yml"), "hosts:\n  - {name: a, url: 'http://h', token_file: t}\n",
              0644);
    ASSERT_TRUE(ReadHostsFile(dir.File("hosts.yml"), hosts, error)) << error;
    // Relative paths start from the folder of the hosts file, not from the working directory.
    EXPECT_EQ(hosts.exporters[0].tokenFile, dir.File("t"));
}

TEST(HostSecrets, ComeOnlyFromPrivateFilesAndAreNeverQuoted) {
    TempDir dir;
    const std::string token = dir.File("token"), password = dir.File("password");
    ExporterHost host;
    host.name = "bbs1";
    host.tokenFile = token;
    HostLogin login;
    std::string error;

    WriteFile(token, "tok-SECRET-123\n", 0600);
    ASSERT_TRUE(ReadExporterLogin(host, login, error)) << error;
    // The line end in the file is not part of the token.
    EXPECT_EQ(login.token, "tok-SECRET-123");

    // Same text with only the mode changed, so the refusal can come from nothing but the read bits
    // of group and others.
    WriteFile(token, "tok-SECRET-123\n", 0644);
    EXPECT_FALSE(ReadExporterLogin(host, login, error));
    EXPECT_EQ(error, "host bbs1: token_file " + token +
                         ": the token file can be read by group or others (chmod 600 it)");
    // The login still held the token from the first read, so this shows that a refused read
    // empties it.
    EXPECT_TRUE(login.token.empty());

    // Cleared before the user is set, because a host logs in either by token or by user and
    // password.
    host.tokenFile.clear();
    host.user = "prom";
    host.passwordFile = password;
    struct Case {
        const char* text;
        mode_t mode;
        const char* error;  // "" when taken
    };
    // The first row shows that a space inside the password is kept and the line end dropped. 0640
    // and 0604 each open one read bit, for group and for others. A lone line end leaves an empty
    // password. In the last row the hex escape ends at the S, which is no hex digit.
    const Case cases[] = {
        {"pw SECRET\n", 0600, ""},
        {"pw SECRET\n", 0640, "refused, group or others can read it (chmod 600 it)"},
        {"pw SECRET\n", 0604, "refused, group or others can read it (chmod 600 it)"},
        {"\n", 0600, "the password is empty"},
        {"pw\x1bSECRET\n", 0600, "holds a control character"},
    };
    for (const Case& c : cases) {
        WriteFile(password, c.text, c.mode);
        const bool taken = ReadExporterLogin(host, login, error);
        // An empty expected error means the password should be taken, so one comparison covers
        // both outcomes.
        EXPECT_EQ(taken, *c.error == '\0') << c.text << ": " << error;
        if (taken) {
            EXPECT_EQ(login.user, "prom");
            EXPECT_EQ(login.password, "pw SECRET");
        } else {
            // Found at position 0, meaning that the message has to begin with the host and the
            // file at fault.
            EXPECT_EQ(error.find("host bbs1: password_file " + password + ": "), 0u) << error;
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            // Most of the refused files hold the word SECRET, so finding it here would mean that
            // file content had leaked into the message.
            EXPECT_EQ(error.find("SECRET"), std::string::npos) << error;
        }
    }

    BrokerSource broker;
    broker.url = "mqtt://127.0.0.1";
    broker.user = "hub";
    broker.passwordFile = dir.File("missing");
    EXPECT_FALSE(ReadBrokerLogin(broker, login, error));
    // A broker has no name of its own, so its URL stands in the message where a host's name would.
    EXPECT_EQ(error, "broker mqtt://127.0.0.1: password_file " + dir.File("missing") +
                         ": No such file or directory");
}

}  // namespace
