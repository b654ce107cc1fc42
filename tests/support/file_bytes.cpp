/*
 * Reads and writes whole files as raw bytes, throwing std::runtime_error when the path cannot be
 * opened.
 */
#include "file_bytes.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

std::vector<unsigned char> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream failed as well, so this one check covers both steps.
    if (!out) throw std::runtime_error("cannot write " + path);
}
