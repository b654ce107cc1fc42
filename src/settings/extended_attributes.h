// A file's extended attributes (user.* and the ACLs among them) given to the
// file that replaces it.
#pragma once

// Makes the attributes of the file open on toFd exactly those of the file at
// fromPath: each of the old file's set, any the new one has that the old one
// lacks (a folder's default ACL, inherited) removed. False when one cannot be
// read or given; a file system that has no extended attributes has none to
// give, and that is true.
bool CopyExtendedAttributes(const char* fromPath, int toFd);
