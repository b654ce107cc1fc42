/*
 * Makes one file's extended attributes match another's by comparing name lists, removing the
 * extras and then copying every value. ReadSized serves the lists and the values alike and leaves
 * errno to tell its caller why it failed.
 */
#include "settings/extended_attributes.h"

#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace {

// A list or a value of unknown size: asked for its size, then read, again
// when it grew in between.
template <typename Call>
std::optional<std::string> ReadSized(Call call) {
    // Four tries bound the loop if the data keeps growing; after that the result is empty and
    // errno is still ERANGE, which counts as a failure.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = call(nullptr, 0);
        if (size < 0) return std::nullopt;
        std::string buffer(static_cast<std::size_t>(size), '\0');
        const ssize_t got = call(buffer.data(), buffer.size());
        if (got >= 0) {
            // The data may have shrunk since its size was asked, so only the bytes read are kept.
            buffer.resize(static_cast<std::size_t>(got));
            return buffer;
        }
        if (errno != ERANGE) return std::nullopt;
    }
    return std::nullopt;
}

bool NoAttributesHere(int error) {
    return error == ENOTSUP || error == ENOSYS;
}

std::vector<std::string> Names(const std::string& list) {
    std::vector<std::string> names;
    // Each name ends in a zero byte: "user.a\0user.b\0" is cut at 6 and 13, and the loop stops at
    // 14, the list's size. An empty list gives no names.
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t end = list.find('\0', at);
        names.push_back(list.substr(at, end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return names;
}

}  // namespace

bool CopyExtendedAttributes(const char* fromPath, int toFd) {
    const auto oldList = ReadSized(
        [&](char* buffer, std::size_t size) { return ::listxattr(fromPath, buffer, size); });
    if (!oldList && !NoAttributesHere(errno)) return false;
    const std::vector<std::string> oldNames =
        oldList ? Names(*oldList) : std::vector<std::string>{};

    const auto newList =
        ReadSized([&](char* buffer, std::size_t size) { return ::flistxattr(toFd, buffer, size); });
    // A target without attribute support passes here, but setting any old attribute on it below
    // still fails.
    if (!newList && !NoAttributesHere(errno)) return false;
    for (const std::string& name : newList ? Names(*newList) : std::vector<std::string>{}) {
        if (std::find(oldNames.begin(), oldNames.end(), name) == oldNames.end() &&
            ::fremovexattr(toFd, name.c_str()) != 0) {
            return false;
        }
    }
    for (const std::string& name : oldNames) {
        const auto value = ReadSized([&](char* buffer, std::size_t size) {
            return ::getxattr(fromPath, name.c_str(), buffer, size);
        });
        // Flags of 0 create the attribute or replace it. A failure returns at once, leaving the
        // changes already made on toFd.
        if (!value || ::fsetxattr(toFd, name.c_str(), value->data(), value->size(), 0) != 0)
            return false;
    }
    return true;
}
