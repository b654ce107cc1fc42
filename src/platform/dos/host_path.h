// Paths as the program stores them (code page 437, as every settings text)
// and as this system's file names spell them (the locale's encoding).
#pragma once

#include <string>

// The name to give the system for a stored path: converted from code page 437
// to the locale's encoding when that names something, otherwise the bytes as
// stored (a path some other tool wrote in the file system's own encoding).
std::string HostPath(const char* cp437);

// True when the path is plain ASCII, the same in every encoding: HostPath
// would give it back unchanged.
bool IsAsciiPath(const char* path);
