// The return code for a failed system call's errno. Internal to this layer.
#pragma once

#include "platform/dos/doscalls.h"

APIRET ApiretFromErrno(int error);
