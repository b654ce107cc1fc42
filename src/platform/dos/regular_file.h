// Opening a regular file by name without the risk of waiting for ever: a FIFO
// or a device by that name would hold open() until a writer or the device
// came, deaf to every signal. The open does not block, and anything but a
// regular file is refused as opened, so one swapped in after a check by name
// is refused too.
#pragma once

#include <sys/stat.h>

enum class RegularFileFailure { None, CannotOpen, CannotStat, NotRegular };

// What afterwards: reads and writes that block as usual, or the descriptor
// left as opened (a regular file's reads and writes do not wait either way).
enum class AfterOpen { Blocking, AsOpened };

struct RegularFile {
    int fd = -1;  // the open file, or -1
    RegularFileFailure failure = RegularFileFailure::None;
    int error = 0;        // errno for CannotOpen and CannotStat
    struct stat info {};  // the file as opened, when fd is one
};

// Opens path with accessMode (O_RDONLY, O_WRONLY or O_RDWR), close-on-exec
// and never as a controlling terminal. On a failure nothing is left open.
RegularFile OpenRegularFile(const char* path, int accessMode, AfterOpen after);
