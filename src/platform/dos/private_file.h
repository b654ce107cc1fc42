// Secrets (a broker's password, a listener's token) come only from a file that
// no one but its owner can read. The checks are made on the file as opened,
// so a file swapped in after a check by name is never read.
#pragma once

#include <cstddef>
#include <string>

enum class PrivateFileProblem { None, CannotOpen, NotRegular, OthersCanRead, CannotRead };

struct PrivateFileLine {
    PrivateFileProblem problem = PrivateFileProblem::None;
    int error = 0;     // errno for CannotOpen and CannotRead
    std::string line;  // the first line, without its line end (\n or \r\n)
    bool cut = false;  // the first line goes on past the bytes read
};

// Reads the first line of at most the first 4096 bytes of path.
PrivateFileLine ReadPrivateFirstLine(const std::string& path);

// The whole of a private file of at most limit bytes (a configuration that
// holds secrets, a private key). cut: the file goes on past limit, of which
// text holds the first limit bytes.
struct PrivateFileText {
    PrivateFileProblem problem = PrivateFileProblem::None;
    int error = 0;
    std::string text;
    bool cut = false;
};
PrivateFileText ReadPrivateFile(const std::string& path, std::size_t limit);

// The same for a file that is no secret (a certificate, a hosts file): any
// regular file, whoever may read it; its problem is never OthersCanRead.
PrivateFileText ReadRegularFileText(const std::string& path, std::size_t limit);
