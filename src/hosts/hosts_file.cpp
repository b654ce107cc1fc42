/*
 * Turns the hosts file's YAML into a HostsFile and stops at the first thing wrong, with a message
 * that says what it is. ReadHostsFile gets the text and ParseHostsFile walks the top-level keys,
 * handing each list entry to ParseExporter or ParseBroker. Those two collect an entry's keys first
 * and check them together afterwards, because the keys may come in any order. Host names are
 * compared across the whole file last. After a false return the HostsFile may be partly filled and
 * must not be used.
 */
#include "hosts/hosts_file.h"

#include <cerrno>
#include <cstring>
#include <set>

#include "platform/dos/private_file.h"
#include "platform/text/config_yaml.h"

namespace {

// Ample for a thousand hosts.
constexpr std::size_t kMostBytes = 1024 * 1024;

// Plain ASCII ranges keep the answer independent of the locale and refuse UTF-8 letters. Since
// '/', '+' and '#' are out too, a name cannot become two topic levels or a wildcard.
bool IsNameCharacter(char c, bool first) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return !first && (c == '.' || c == '_' || c == '-');
}

// A host's name: a line's first column, and one level of an MQTT topic.
bool CheckHostName(const std::string& name, const std::string& path, const YAML::Node& node,
                   std::string& error) {
    const bool good = IsHostName(name);
    if (!good) {
        error = path + ": \"" + ShownText(name) + "\" is not a host name (1 to " +
                std::to_string(kMaxHostName) +
                " letters, digits, '.', '_' or '-', starting with a letter or digit)" +
                YamlWhere(node);
    }
    return good;
}

bool HasSpace(const std::string& text) {
    return text.find_first_of(" \t") != std::string::npos;
}

// host[:port] of a URL: a name or address, or [an IPv6 address]; a port of
// 1 to 65535 when given. A user or password in it is refused: a URL shows up
// in logs, lists and process titles, and secrets go only in files.
bool CheckAuthority(const std::string& authority, std::string& reason) {
    // Tested before anything is split, so that the ':' of user:password is not taken for the one
    // before a port.
    if (authority.find('@') != std::string::npos) {
        reason = "holds a user or password; give user and password_file instead";
        return false;
    }
    std::string host = authority, port;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string::npos) {
            reason = "an IPv6 address without its closing ']'";
            return false;
        }
        // The brackets stay with the host, and their colons are not searched for a port:
        // "[::1]:1883" gives host "[::1]" and rest ":1883".
        host = authority.substr(0, close + 1);
        const std::string rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                reason = "something follows the IPv6 address";
                return false;
            }
            port = rest.substr(1);
            if (port.empty()) {
                reason = "an empty port";
                return false;
            }
        }
    } else if (const std::size_t colon = authority.rfind(':'); colon != std::string::npos) {
        // "broker:1883" gives host "broker" and port "1883"; without a colon the whole text is the
        // host.
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        // Refused here, because further down an empty port means that none was given.
        if (port.empty()) {
            reason = "an empty port";
            return false;
        }
    }
    if (host.empty() || host == "[]") {
        reason = "names no host";
        return false;
    }
    if (!port.empty()) {
        // The range is tested before each further digit, so a long number cannot overflow:
        // "99999999" reaches 99999 after five digits and stops at the sixth. 70000 is just a value
        // outside the range, which makes the test below fail for "80x" as well. Port "0" fails it
        // by being under 1.
        unsigned long value = 0;
        for (const char c : port) {
            if (c < '0' || c > '9' || value > 65535) {
                value = 70000;
                break;
            }
            value = value * 10 + static_cast<unsigned long>(c - '0');
        }
        if (value < 1 || value > 65535) {
            reason = "the port must be a number from 1 to 65535";
            return false;
        }
    }
    return true;
}

// Splits scheme://authority/rest; false when the scheme is not one of two.
bool SplitUrl(const std::string& url, const char* plain, const char* secure, bool& isSecure,
              std::string& authority, std::string& rest) {
    for (const char* scheme : {plain, secure}) {
        const std::string start = std::string(scheme) + "://";
        if (url.compare(0, start.size(), start) == 0) {
            // Compares pointers, not text, which works because scheme is a copy of one of the two
            // arguments.
            isSecure = scheme == secure;
            const std::size_t slash = url.find('/', start.size());
            authority = url.substr(start.size(), slash == std::string::npos ? std::string::npos
                                                                            : slash - start.size());
            rest = slash == std::string::npos ? "" : url.substr(slash);
            return true;
        }
    }
    return false;
}

// An exporter's base URL; trailing slashes taken off, so that a route is
// the base and its own path.
bool CheckExporterUrl(std::string& url, const std::string& path, const YAML::Node& node,
                      bool& secure, std::string& error) {
    // Each branch that does not return leaves its reason for the message at the end;
    // CheckAuthority sets its own when it fails. The url is changed only once all tests have
    // passed.
    std::string authority, rest, reason;
    if (HasSpace(url)) {
        reason = "holds a space";
    } else if (!SplitUrl(url, "http", "https", secure, authority, rest)) {
        reason = "must start with http:// or https://";
    } else if (CheckAuthority(authority, reason)) {
        // A route is appended to the base, so it would end up inside a query or fragment.
        if (rest.find_first_of("?#") != std::string::npos) {
            reason = "a base URL takes no query or fragment";
        } else {
            while (!url.empty() && url.back() == '/') url.pop_back();
            return true;
        }
    }
    error = path + ": " + reason + YamlWhere(node);
    return false;
}

bool CheckBrokerUrl(std::string& url, const std::string& path, const YAML::Node& node, bool& secure,
                    std::string& error) {
    std::string authority, rest, reason;
    if (HasSpace(url)) {
        reason = "holds a space";
    } else if (!SplitUrl(url, "mqtt", "mqtts", secure, authority, rest)) {
        reason = "must start with mqtt:// or mqtts://";
    } else if (CheckAuthority(authority, reason)) {
        if (!rest.empty() && rest != "/") {
            reason = "the topic prefix goes in prefix, not in the URL";
        } else {
            if (!rest.empty()) url.pop_back();
            return true;
        }
    }
    error = path + ": " + reason + YamlWhere(node);
    return false;
}

// A topic prefix the hub subscribes under: no wildcard, no system topic, no
// empty level.
bool CheckPrefix(const std::string& prefix, const std::string& path, const YAML::Node& node,
                 std::string& error) {
    // The prefix must not be empty, as front and back need a character; ParseBroker refuses an
    // empty one before it calls this.
    std::string reason;
    if (prefix.find_first_of("+#") != std::string::npos) {
        reason = "may hold no MQTT wildcard ('+' or '#')";
    } else if (prefix.front() == '$') {
        reason = "may not start with '$' (the broker's own topics)";
    } else if (prefix.front() == '/' || prefix.back() == '/' ||
               prefix.find("//") != std::string::npos) {
        reason = "may have no empty level (a '/' at either end or two together)";
    } else {
        return true;
    }
    error = path + ": " + reason + YamlWhere(node);
    return false;
}

// The ways in an entry names: token_file, or user with password_file.
struct Login {
    // Empty means that the key was not given.
    std::string tokenFile, user, passwordFile, caFile;
    // Where the keys stood, kept for CheckLogin, which runs after the whole entry has been read.
    YAML::Node userNode, passwordNode, caNode;
};

// Handles the keys that exporters and brokers share. False is an error; true with taken false
// leaves the key to the caller, which knows its own keys and refuses the rest. The path comes with
// its trailing dot.
bool LoginKey(const YamlEntry& entry, const std::string& path, const std::string& folder,
              bool tokenTaken, Login& login, bool& taken, std::string& error) {
    taken = true;
    const std::string where = path + entry.name;
    if (entry.name == "token_file" && tokenTaken) {
        if (!YamlTextValue(entry.value, where, login.tokenFile, error)) return false;
        login.tokenFile = ResolvedPath(folder, login.tokenFile);
    } else if (entry.name == "user") {
        if (!YamlTextValue(entry.value, where, login.user, error)) return false;
        // Basic authentication joins user and password with a ':', and the first one ends the user
        // name.
        if (login.user.find(':') != std::string::npos) {
            error = where + ": a user name may hold no ':'" + YamlWhere(entry.value);
            return false;
        }
        login.userNode = entry.key;
    } else if (entry.name == "password_file") {
        if (!YamlTextValue(entry.value, where, login.passwordFile, error)) return false;
        login.passwordFile = ResolvedPath(folder, login.passwordFile);
        login.passwordNode = entry.key;
    } else if (entry.name == "ca_file") {
        if (!YamlTextValue(entry.value, where, login.caFile, error)) return false;
        login.caFile = ResolvedPath(folder, login.caFile);
        login.caNode = entry.key;
    } else if (entry.name == "password" || entry.name == "token") {
        // Named outright instead of falling through as an unknown key, so that the message can
        // point to password_file or token_file.
        error = where + ": secrets are not taken in the hosts file; name a file with " +
                entry.name + "_file (readable by its owner only)" + YamlWhere(entry.key);
        return false;
    } else {
        taken = false;
    }
    return true;
}

// Rules between keys, which can be tested only after all of them are read. The first two tests
// make user and password_file come together, so the third needs to look at the user alone.
bool CheckLogin(const Login& login, const std::string& path, const YAML::Node& entry, bool secure,
                const char* secureScheme, std::string& error) {
    if (!login.user.empty() && login.passwordFile.empty()) {
        error = path + "user: needs password_file too" + YamlWhere(login.userNode);
        return false;
    }
    if (login.user.empty() && !login.passwordFile.empty()) {
        error = path + "password_file: needs user too" + YamlWhere(login.passwordNode);
        return false;
    }
    if (!login.tokenFile.empty() && !login.user.empty()) {
        // Drops the path's trailing dot, as this message is about the entry and not one key:
        // "hosts[2]." becomes "hosts[2]".
        error = path.substr(0, path.size() - 1) +
                ": give token_file or user and password_file, not both" + YamlWhere(entry);
        return false;
    }
    // A plain connection has no certificate to check against the file.
    if (!login.caFile.empty() && !secure) {
        error = path + "ca_file: only for " + secureScheme + ":// URLs" + YamlWhere(login.caNode);
        return false;
    }
    return true;
}

bool ParseExporter(const YAML::Node& node, const std::string& path, const std::string& folder,
                   ExporterHost& host, std::string& error) {
    if (!node.IsMap()) {
        error = path + ": must be a mapping of name, url and how to log in" + YamlWhere(node);
        return false;
    }
    std::vector<YamlEntry> keys;
    if (!YamlKeysOf(node, path + ".", keys, error)) return false;
    Login login;
    YAML::Node nameNode, urlNode;
    for (const YamlEntry& entry : keys) {
        bool taken = false;
        // The true lets an exporter log in with token_file.
        if (!LoginKey(entry, path + ".", folder, true, login, taken, error)) return false;
        if (taken) continue;
        if (entry.name == "name") {
            if (!YamlTextValue(entry.value, path + ".name", host.name, error)) return false;
            nameNode = entry.value;
        } else if (entry.name == "url") {
            if (!YamlTextValue(entry.value, path + ".url", host.url, error)) return false;
            urlNode = entry.value;
        } else {
            error = path + "." + entry.name +
                    ": unknown key (a host takes name, url, token_file, " +
                    "user, password_file and ca_file)" + YamlWhere(entry.key);
            return false;
        }
    }
    // Comes before the checks below, which need the name's and the url's nodes for their messages;
    // these are set only when the keys were there.
    if (host.name.empty() || host.url.empty()) {
        error = path + ": needs " + (host.name.empty() ? "a name" : "a url") + YamlWhere(node);
        return false;
    }
    // Set by CheckExporterUrl and then read by CheckLogin, so the order of the checks matters.
    bool secure = false;
    if (!CheckHostName(host.name, path + ".name", nameNode, error) ||
        !CheckExporterUrl(host.url, path + ".url", urlNode, secure, error) ||
        !CheckLogin(login, path + ".", node, secure, "https", error)) {
        return false;
    }
    host.tokenFile = login.tokenFile;
    host.user = login.user;
    host.passwordFile = login.passwordFile;
    host.caFile = login.caFile;
    // yaml-cpp counts lines from 0, so a mark of 4 is kept as 5. 0 stands for an unknown place,
    // and CheckNamesOnce then leaves the line out.
    host.line = node.Mark().is_null() ? 0 : node.Mark().line + 1;
    return true;
}

// An empty list leaves hosts empty, which BrokerNodeFollower::Start treats just like no list.
bool ParseBrokerHosts(const YAML::Node& node, const std::string& path,
                      std::vector<std::string>& hosts, std::string& error) {
    if (!node.IsSequence()) {
        error = path + ": must be a list of host names" + YamlWhere(node);
        return false;
    }
    for (std::size_t i = 0; i < node.size(); ++i) {
        // Counted from 1 for the reader: the second name of the first broker is
        // "brokers[1].hosts[2]".
        const std::string at = path + "[" + std::to_string(i + 1) + "]";
        std::string name;
        if (!YamlTextValue(node[i], at, name, error) || !CheckHostName(name, at, node[i], error)) {
            return false;
        }
        hosts.push_back(name);
    }
    return true;
}

bool ParseBroker(const YAML::Node& node, const std::string& path, const std::string& folder,
                 BrokerSource& broker, std::string& error) {
    if (!node.IsMap()) {
        error = path + ": must be a mapping of url, prefix and how to log in" + YamlWhere(node);
        return false;
    }
    std::vector<YamlEntry> keys;
    if (!YamlKeysOf(node, path + ".", keys, error)) return false;
    Login login;
    YAML::Node urlNode, prefixNode;
    for (const YamlEntry& entry : keys) {
        bool taken = false;
        // The false leaves token_file to the branches below, where it ends as an unknown key: a
        // broker takes only a user and password.
        if (!LoginKey(entry, path + ".", folder, false, login, taken, error)) return false;
        if (taken) continue;
        if (entry.name == "url") {
            if (!YamlTextValue(entry.value, path + ".url", broker.url, error)) return false;
            urlNode = entry.value;
        } else if (entry.name == "prefix") {
            if (!YamlTextValue(entry.value, path + ".prefix", broker.prefix, error)) return false;
            prefixNode = entry.value;
        } else if (entry.name == "hosts") {
            if (!ParseBrokerHosts(entry.value, path + ".hosts", broker.hosts, error)) return false;
        } else {
            error = path + "." + entry.name + ": unknown key (a broker takes url, prefix, hosts, " +
                    "user, password_file and ca_file)" + YamlWhere(entry.key);
            return false;
        }
    }
    // As for an exporter, this must come first: CheckPrefix relies on a prefix that is not empty.
    if (broker.url.empty() || broker.prefix.empty()) {
        error = path + ": needs " + (broker.url.empty() ? "a url" : "a prefix") + YamlWhere(node);
        return false;
    }
    bool secure = false;
    if (!CheckBrokerUrl(broker.url, path + ".url", urlNode, secure, error) ||
        !CheckPrefix(broker.prefix, path + ".prefix", prefixNode, error) ||
        !CheckLogin(login, path + ".", node, secure, "mqtts", error)) {
        return false;
    }
    broker.user = login.user;
    broker.passwordFile = login.passwordFile;
    broker.caFile = login.caFile;
    // The names listed under a broker keep no line of their own, so this one stands for them when
    // a name is found twice.
    broker.line = node.Mark().is_null() ? 0 : node.Mark().line + 1;
    return true;
}

template <typename Entry, typename Parse>
bool ParseList(const YAML::Node& node, const std::string& name, const std::string& folder,
               std::vector<Entry>& into, Parse parse, std::string& error) {
    // A key with nothing after it counts as an empty list; ParseHostsFile still refuses a file
    // where both lists are empty.
    if (node.IsNull()) return true;
    if (!node.IsSequence()) {
        error = name + ": must be a list" + YamlWhere(node);
        return false;
    }
    for (std::size_t i = 0; i < node.size(); ++i) {
        Entry entry;
        // An entry is added only after it has parsed, so the list holds no half-read one.
        if (!parse(node[i], name + "[" + std::to_string(i + 1) + "]", folder, entry, error)) {
            return false;
        }
        into.push_back(std::move(entry));
    }
    return true;
}

// A name stands for one line of the host list, wherever it comes from.
bool CheckNamesOnce(const HostsFile& hosts, std::string& error) {
    std::set<std::string> seen;
    const auto once = [&](const std::string& name, int line) {
        if (seen.insert(name).second) return true;
        error = "host " + name + ": named twice" +
                (line > 0 ? " (line " + std::to_string(line) + ")" : "");
        return false;
    };
    for (const ExporterHost& host : hosts.exporters) {
        if (!once(host.name, host.line)) return false;
    }
    // A broker without a list adds no names here; its hosts are known only once it is connected.
    for (const BrokerSource& broker : hosts.brokers) {
        for (const std::string& name : broker.hosts) {
            if (!once(name, broker.line)) return false;
        }
    }
    return true;
}

}  // namespace

// Also used by BrokerNodeFollower::Start before it builds topics from a name. An empty name makes
// good false from the start, so the loop does not run.
bool IsHostName(std::string_view name) {
    bool good = !name.empty() && name.size() <= kMaxHostName;
    for (std::size_t i = 0; good && i < name.size(); ++i) good = IsNameCharacter(name[i], i == 0);
    return good;
}

bool ParseHostsFile(const std::string& text, const std::string& folder, HostsFile& hosts,
                    std::string& error) {
    hosts = HostsFile{};
    YAML::Node root;
    if (!LoadYaml(text, root, error)) return false;
    if (!root.IsDefined() || root.IsNull() || !root.IsMap()) {
        // The place is added only when there is a node to point at.
        error = "must be a mapping of hosts and brokers" +
                (root.IsDefined() && !root.IsNull() ? YamlWhere(root) : "");
        return false;
    }
    std::vector<YamlEntry> keys;
    if (!YamlKeysOf(root, "", keys, error)) return false;
    for (const YamlEntry& entry : keys) {
        if (entry.name == "hosts") {
            if (!ParseList(entry.value, "hosts", folder, hosts.exporters, ParseExporter, error)) {
                return false;
            }
        } else if (entry.name == "brokers") {
            if (!ParseList(entry.value, "brokers", folder, hosts.brokers, ParseBroker, error)) {
                return false;
            }
        } else {
            error = entry.name + ": unknown key (the file takes hosts and brokers)" +
                    YamlWhere(entry.key);
            return false;
        }
    }
    if (hosts.exporters.empty() && hosts.brokers.empty()) {
        error = "names no host and no broker";
        return false;
    }
    // Last, because a name may be given once under hosts and again under brokers, in whichever
    // order the two keys come.
    return CheckNamesOnce(hosts, error);
}

bool ReadHostsFile(const std::string& path, HostsFile& hosts, std::string& error) {
    const PrivateFileText file = ReadRegularFileText(path, kMostBytes);
    if (file.problem != PrivateFileProblem::None || file.cut) {
        // The cases are tried in this order so that strerror is used only when neither the file's
        // kind nor its size was the problem.
        error = path + ": " +
                (file.problem == PrivateFileProblem::NotRegular ? std::string("not a regular file")
                 : file.cut ? "larger than " + std::to_string(kMostBytes) + " bytes"
                            : std::string(std::strerror(file.error)));
        return false;
    }
    std::string reason;
    // Relative file names in the entries are resolved with the hosts file's own folder, and the
    // path is put before whatever reason comes back.
    if (!ParseHostsFile(file.text, FolderOf(path), hosts, reason)) {
        error = path + ": " + reason;
        return false;
    }
    return true;
}
