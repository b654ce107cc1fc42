// The files of the web page, built into the binary.
#pragma once

#include <cstddef>
#include <string_view>

struct WebAsset {
    std::string_view path;  // as requested: "/", "/page.js", ...
    std::string_view contentType;
    std::string_view body;
};

// The asset served at path, or nullptr.
const WebAsset* FindWebAsset(std::string_view path);

// What the generated source holds: one entry per file of src/web/page/.
struct EmbeddedFile {
    const char* path;
    const char* contentType;
    const unsigned char* bytes;
    std::size_t size;
};
extern const EmbeddedFile kEmbeddedFiles[];
extern const std::size_t kEmbeddedFileCount;
