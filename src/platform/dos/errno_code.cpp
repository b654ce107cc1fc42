/*
 * Maps errno values onto this layer's return codes, several to one code, so callers that need a
 * finer distinction must look at errno first.
 */
#include "platform/dos/errno_code.h"

#include <cerrno>

APIRET ApiretFromErrno(int error) {
    switch (error) {
        case 0:
            return NO_ERROR;
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
            return ERROR_ACCESS_DENIED;
        case EBADF:
            return ERROR_INVALID_HANDLE;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EAGAIN:
        case EDEADLK:
            return ERROR_LOCK_VIOLATION;
        case EINVAL:
        case EOVERFLOW:
            return ERROR_INVALID_PARAMETER;
        // DosAllocateRange catches ENOSPC and EDQUOT itself to return ERROR_DISK_FULL; through
        // this function a full disk is a write fault.
        case EFBIG:
        case ENOSPC:
        case EDQUOT:
            return ERROR_WRITE_FAULT;
        case EIO:
            return ERROR_READ_FAULT;
        default:
            return ERROR_INVALID_FUNCTION;
    }
}
