// The hosts file: which BBS hosts one hub follows. Each host is either an
// exporter reached over HTTP (its base URL, and a token or a user and
// password, each read from a file of its own) or one of the hosts that
// publish under a broker's topic prefix, at PREFIX/HOST/.... Secrets are
// never in the hosts file itself, only the names of the files that hold them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct ExporterHost {
    std::string name;
    std::string url;           // http:// or https://, no user, query or fragment
    std::string tokenFile;     // or
    std::string user;          // with
    std::string passwordFile;  // (none of the three: the exporter asks for nothing)
    std::string caFile;        // https only; the system's CAs when empty
    int line = 0;              // of the host's entry, for later messages
};

struct BrokerSource {
    std::string url;     // mqtt:// or mqtts://, host and port only
    std::string prefix;  // the hosts publish at PREFIX/HOST/...
    std::string user;
    std::string passwordFile;
    std::string caFile;              // mqtts only
    std::vector<std::string> hosts;  // exact hosts to follow; empty: every one under the prefix
    int line = 0;
};

struct HostsFile {
    std::vector<ExporterHost> exporters;
    std::vector<BrokerSource> brokers;
};

// The longest host name taken: it is a line's first column and a topic level.
inline constexpr std::size_t kMaxHostName = 64;
// Whether name is a host name as the hosts file takes one: 1 to kMaxHostName
// letters, digits, '.', '_' or '-', starting with a letter or digit. A name a
// broker's topic brings is held to the same.
bool IsHostName(std::string_view name);

// Parses the text of a hosts file. Paths are made relative to folder (with
// its slash, or ""). On a refusal returns false with the key's place, the
// reason and the line in error (hosts[2].url: ... (line 7)).
bool ParseHostsFile(const std::string& text, const std::string& folder, HostsFile& hosts,
                    std::string& error);

// Reads and parses the file at path (a regular file); errors name the file.
bool ReadHostsFile(const std::string& path, HostsFile& hosts, std::string& error);
