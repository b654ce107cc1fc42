/*
 * Builds the complete file in memory, header first, then zeroes up to the first record, then the
 * same idle record once per node, and writes it with a single call. An existing file is replaced.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "commands.h"
#include "sim_file.h"

int RunCreate(const CreateOptions& options) {
    const UsernetHeader header{static_cast<USHORT>(options.version),
                               static_cast<USHORT>(options.nodes), 0};
    const HeaderImage headerImage = EncodeUsernetHeader(header);
    std::vector<unsigned char> bytes(headerImage.begin(), headerImage.end());
    // The size after this must equal the offset of node 1's record, since the loop below simply
    // appends.
    bytes.resize(RecordBase(options.nodes), 0);  // both bit areas clear

    NodeRecord idle{};
    idle.status = static_cast<UCHAR>(NodeStatus::NoCaller);
    const RecordImage record = EncodeNodeRecord(idle);
    for (unsigned k = 1; k <= options.nodes; ++k) {
        bytes.insert(bytes.end(), record.begin(), record.end());
    }

    const int fd = ::open(options.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        Complain(options.file + ": " + std::strerror(errno));
        return kExitFailure;
    }
    const bool written =
        ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    // Saved at once because close may overwrite errno; the message uses whichever call failed.
    const int error = errno;
    if (::close(fd) != 0 || !written) {
        Complain(options.file + ": " + std::strerror(written ? errno : error));
        return kExitFailure;
    }
    return kExitOk;
}
