// What a fatal stop leaves on standard error: the file and the reason, in
// the form of any Unix tool ("korvane2: /srv/bbs/usernet.dat: Permission
// denied"), since the message boxes are gone with the screen.
#pragma once

#include <string>

// Notes the file and the reason of the failure a message box is about to
// report; the latest note counts.
void NoteFailureCause(const char* path, const std::string& reason);
// Forgets the note (the failure it was about has been got past).
void ForgetFailureCause();

// The line for standard error, with its newline; fallback (a message box's
// text) stands in for a failure that noted no file.
std::string FailureCauseLine(const char* fallback);
