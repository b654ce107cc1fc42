/*
 * Turns YAML text into checked names and values for code that reads a configuration. LoadYaml
 * builds the tree, YamlKeysOf lists one mapping of it, and YamlTextValue checks a single value.
 * Each of these returns false on a refusal, with a message in error that gives the line where it
 * is known. The path helpers work on strings alone and never look at the disk.
 */
#include "platform/text/config_yaml.h"

#include <set>

std::string YamlWhere(const YAML::Node& node) {
    const YAML::Mark mark = node.Mark();
    if (mark.is_null()) return "";
    return " (line " + std::to_string(mark.line + 1) + ")";
}

bool LoadYaml(std::string_view text, YAML::Node& root, std::string& error) {
    try {
        root = YAML::Load(std::string(text));
    } catch (const YAML::Exception& e) {
        // msg is the bare reason; what() would already carry a position of its own.
        error = "not YAML: " + e.msg + " (line " + std::to_string(e.mark.line + 1) + ")";
        return false;
    }
    return true;
}

bool HasControl(std::string_view text) {
    for (const char c : text) {
        // Without the cast, a signed char such as 0xC3 would be negative and pass for a control
        // byte, so UTF-8 letters would be refused.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
    }
    return false;
}

std::string ShownText(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    return out;
}

bool YamlKeysOf(const YAML::Node& map, const std::string& prefix, std::vector<YamlEntry>& keys,
                std::string& error) {
    std::set<std::string> seen;
    for (const auto& entry : map) {
        if (!entry.first.IsScalar()) {
            error = (prefix.empty() ? std::string("a key") : prefix + ": a key") +
                    " is not a plain name" + YamlWhere(entry.first);
            return false;
        }
        const std::string key = entry.first.Scalar();
        if (HasControl(key)) {
            error = prefix + ShownText(key) + ": a key holds a control character" +
                    YamlWhere(entry.first);
            return false;
        }
        if (!seen.insert(key).second) {
            error = prefix + key + ": given twice" + YamlWhere(entry.first);
            return false;
        }
        // Entries are appended in the order visited; keys is not cleared first, and keeps those
        // already added when a later key fails.
        keys.push_back({key, entry.first, entry.second});
    }
    return true;
}

bool YamlTextValue(const YAML::Node& value, const std::string& path, std::string& out,
                   std::string& error) {
    if (!value.IsScalar()) {
        error = path + ": must be a text" + YamlWhere(value);
        return false;
    }
    // out is set before the checks, so after a false it may hold the refused text.
    out = value.Scalar();
    if (out.empty()) {
        error = path + ": is empty" + YamlWhere(value);
        return false;
    }
    if (HasControl(out)) {
        error = path + ": holds a control character" + YamlWhere(value);
        return false;
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return "";
    return path.substr(0, slash + 1);
}

std::string ResolvedPath(const std::string& folder, const std::string& path) {
    if (path.empty() || path.front() == '/') return path;
    return folder + path;
}
