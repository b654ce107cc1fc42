// What the YAML configuration files share (the listener's web configuration,
// the hosts file): a key's line for the message, keys taken once each, plain
// texts with no control characters, and paths relative to the file's folder.
// A message quotes no value it refuses unless it is made harmless first.
#pragma once

#include <yaml-cpp/yaml.h>

#include <string>
#include <string_view>
#include <vector>

// " (line N)" for a node that came from the text; "" otherwise.
std::string YamlWhere(const YAML::Node& node);

// Parses text; false with "not YAML: ... (line N)" in error.
bool LoadYaml(std::string_view text, YAML::Node& root, std::string& error);

// Whether text holds a byte below 0x20 or 0x7F.
bool HasControl(std::string_view text);
// The text as a message may show it: each control byte a '?'.
std::string ShownText(std::string_view text);

struct YamlEntry {
    std::string name;
    YAML::Node key;
    YAML::Node value;
};

// The keys of a mapping, each once; false with error for a repeated key or
// one that is not a plain text. prefix goes before a key's name in error
// ("tls_server_config." or "hosts[2].").
bool YamlKeysOf(const YAML::Node& map, const std::string& prefix, std::vector<YamlEntry>& keys,
                std::string& error);

// A scalar that is not empty and holds no control character; path names it in error.
bool YamlTextValue(const YAML::Node& value, const std::string& path, std::string& out,
                   std::string& error);

// The folder of a file's path, with its slash ("" for a bare name).
std::string FolderOf(const std::string& path);
// path as given when absolute, else taken from folder.
std::string ResolvedPath(const std::string& folder, const std::string& path);
