/*
 * Opens a usernet file, reads the header at offset 0 and hands back the descriptor once that
 * header has passed its check. A step that fails fills rc, problem and refusal and returns early,
 * so file stays NULLHFILE unless rc is kExitOk.
 */
#include "usernet_open.h"

#include <fcntl.h>

#include <cstring>
#include <optional>

#include "exit_status.h"
#include "platform/dos/regular_file.h"
#include "usernet/usernet_reader.h"

OpenedUsernet OpenUsernet(const std::string& path, bool forWriting) {
    OpenedUsernet out;
    const RegularFile opened =
        OpenRegularFile(path.c_str(), forWriting ? O_RDWR : O_RDONLY, AfterOpen::Blocking);
    if (opened.fd < 0) {
        out.rc = kExitUnreadable;
        out.problem = opened.failure == RegularFileFailure::CannotOpen ? std::strerror(opened.error)
                                                                       : "not a regular file";
        out.refusal = "cannot open the file: " + out.problem;
        return out;
    }
    HeaderImage headerImage{};
    const std::optional<std::size_t> got =
        ReadStretchAt(opened.fd, 0, headerImage.data(), kHeaderSize);
    if (!got) {
        // The descriptor has not been stored in out yet, so the caller could never close it.
        DosClose(opened.fd);
        out.rc = kExitUnreadable;
        out.problem = "cannot be read";
        out.refusal = "the file cannot be read";
        return out;
    }
    // The count goes along because a file shorter than kHeaderSize leaves the tail of the image
    // zero.
    const HeaderLook look = CheckHeaderBytes(headerImage.data(), *got);
    if (look.check != HeaderCheck::Good) {
        DosClose(opened.fd);
        out.rc = kExitNotUsernet;
        out.problem = HeaderProblemText(look);
        out.refusal = out.problem;
        return out;
    }
    out.file = opened.fd;
    out.header = look.header;
    out.rc = kExitOk;
    return out;
}
