#include <unistd.h>

#include "platform/dos/doscalls.h"

APIRET DosBeep(ULONG /*hertz*/, ULONG /*milliseconds*/) {
    // The terminal has no tone or length: one bell. Standard error, so that it
    // reaches the terminal even while standard output is redirected.
    const char bell = '\a';
    return ::write(STDERR_FILENO, &bell, 1) == 1 ? NO_ERROR : ERROR_WRITE_FAULT;
}
