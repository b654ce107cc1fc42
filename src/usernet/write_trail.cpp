/*
 * Turns one attempted record write into a line for the system log and, while a trail file is open,
 * into a JSON object appended to that file. TrailReport drives both: each line is built from the
 * same TrailWrite, with CurrentUser for the person and Changes for the fields, which decodes the
 * two record images and compares them. The open descriptor, its path and the failure flags are
 * shared by the functions here with no lock, so calls that open, close or report must not overlap.
 */
#include "usernet/write_trail.h"

#include <fcntl.h>
#include <paths.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/dos/full_io.h"
#include "platform/dos/observed_time.h"
#include "platform/text/cp437.h"
#include "platform/text/json_string.h"

namespace {

int g_trailFd = -1;
std::string g_trailPath;
bool g_trailFailing = false;  // the last line was not taken, and that has been told
bool g_trailTorn = false;     // the last line went in only in part: the next starts afresh
TrailFailureNotice g_failureNotice;
std::string g_program = "korvane2";

// Makes a throwaway connection and sends nothing over it. Nonblocking, so that a log daemon with a
// full backlog counts as unreachable instead of holding the caller.
bool SocketTakesConnection(int type) {
    const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and the copy stops one byte short, so the path ends in a NUL whatever
    // its length.
    std::strncpy(address.sun_path, _PATH_LOG, sizeof address.sun_path - 1);
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

struct Who {
    std::string name;
    uid_t uid;
};

Who CurrentUser() {
    // The real uid, not the effective one: in a set-user-ID program the line still names the
    // person who started it.
    const uid_t uid = ::getuid();
    // The strings of entry point into this buffer, so it must live until the name is copied into
    // the result. A failed lookup, such as an entry too large for it, falls back to the number.
    std::vector<char> buffer(4096);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return {found->pw_name, uid};
    }
    return {std::to_string(uid), uid};  // a uid with no name: the number names it
}

// Both values are ready as text here; number decides nothing but the quoting in AppendValue.
struct FieldChange {
    const char* name;
    std::string oldText;  // UTF-8
    std::string newText;
    bool number;  // shown without quotes
};

std::string TextOf(const char* field, std::size_t width) {
    std::string out;
    AppendCp437AsUtf8(out, FieldView(field, width));
    return out;
}

// The status is a single CP437 byte, shown as the character it stands for and not as a number.
std::string StatusText(UCHAR code) {
    std::string out;
    AppendCp437AsUtf8(out, std::string_view(reinterpret_cast<const char*>(&code), 1));
    return out;
}

// Every field whose bytes differ, in record order.
std::vector<FieldChange> Changes(const RecordImage& beforeImage, const RecordImage& afterImage) {
    const NodeRecord a = DecodeNodeRecord(beforeImage);
    const NodeRecord b = DecodeNodeRecord(afterImage);
    std::vector<FieldChange> changes;
    if (a.status != b.status)
        changes.push_back({"status", StatusText(a.status), StatusText(b.status), false});
    if (a.mailWaiting != b.mailWaiting)
        changes.push_back(
            {"mail_waiting", std::to_string(a.mailWaiting), std::to_string(b.mailWaiting), true});
    // The first two bytes are shown as one number, low byte first: 1 and 2 give 1 + 2 * 256 = 513.
    if (std::memcmp(a.spare, b.spare, sizeof a.spare) != 0)
        changes.push_back({"spare", std::to_string(a.spare[0] | a.spare[1] << 8),
                           std::to_string(b.spare[0] | b.spare[1] << 8), true});
    auto text = [&](const char* name, const char* x, const char* y, std::size_t width) {
        // Compares the raw bytes over the whole width, not the converted text, so a difference in
        // the padding counts as a change as well.
        if (std::memcmp(x, y, width) != 0)
            changes.push_back({name, TextOf(x, width), TextOf(y, width), false});
    };
    text("name", a.name, b.name, sizeof a.name);
    text("city", a.city, b.city, sizeof a.city);
    text("operation", a.operation, b.operation, sizeof a.operation);
    text("message", a.message, b.message, sizeof a.message);
    if (a.lastUpdate != b.lastUpdate)
        changes.push_back(
            {"last_update", std::to_string(a.lastUpdate), std::to_string(b.lastUpdate), true});
    return changes;
}

void AppendValue(std::string& out, const std::string& value, bool number) {
    if (number) {
        out += value;
    } else {
        AppendJsonString(out, value);
    }
}

}  // namespace

void TrailSetProgram(const char* program) {
    // openlog() may keep the pointer it gets instead of a copy, so the name goes first into a
    // string that lives as long as the process.
    g_program = program;
    ::openlog(g_program.c_str(), LOG_PID, LOG_USER);
}

bool TrailOpenFile(const std::string& path, std::string& error) {
    // The old file is closed first, so after a failed open no trail file is in use and reports go
    // to the system log alone.
    TrailCloseFile();
    // Not blocking, so that a FIFO without a reader is refused at once
    // (ENXIO) instead of holding open() until one comes.
    int fd;
    do {
        // O_NOCTTY keeps a terminal named by mistake from becoming the controlling one. The mode
        // counts only when the file is created; an existing file keeps its own.
        fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                    0600);
    } while (fd < 0 && errno == EINTR);
    // Saved at once, because the stat() below may overwrite errno.
    const int openError = errno;
    struct stat info {};
    if (fd < 0) {
        // Opening a FIFO that has no reader gives ENXIO; the stat() turns that into the same
        // message as the check after the open. Other errors keep the system's text.
        error = openError == ENXIO && ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)
                    ? "not a regular file"
                    : std::strerror(openError);
        return false;
    }
    // Checked on the file as opened: a name swapped meanwhile is caught too.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        error = "not a regular file";
        return false;
    }
    // The shared state is set only now that every check has passed, and a new file starts with no
    // failure or cut line held against it.
    g_trailFd = fd;
    g_trailPath = path;
    g_trailFailing = false;
    g_trailTorn = false;
    return true;
}

void TrailCloseFile() {
    if (g_trailFd >= 0) ::close(g_trailFd);
    // Marks the file as closed, so that a second call does nothing and does not close a descriptor
    // number reused elsewhere.
    g_trailFd = -1;
}

bool TrailFileIsOpen() {
    return g_trailFd >= 0;
}

void TrailOnFileFailure(TrailFailureNotice notice) {
    g_failureNotice = std::move(notice);
}

bool TrailSyslogReachable() {
    // A connect() with the wrong socket type fails even when a daemon listens, so both types are
    // tried.
    return SocketTakesConnection(SOCK_DGRAM) || SocketTakesConnection(SOCK_STREAM);
}

TrailWrite RefusedWrite(const char* kind, const std::string& fileUtf8, unsigned node,
                        std::string why) {
    TrailWrite write;
    write.kind = kind;
    write.fileUtf8 = fileUtf8;
    write.node = node;
    write.recordRead = false;
    write.refused = true;
    write.written = false;
    write.failure = std::move(why);
    return write;
}

// Builds a line such as: edit on node 3 of "f" by u (uid 1000): written; mail_waiting 0 -> 1. Text
// values stand in quotes, numbers do not.
std::string TrailSyslogLine(const TrailWrite& write) {
    const Who who = CurrentUser();
    std::string line = write.kind;
    line += " on node " + std::to_string(write.node) + " of ";
    AppendJsonString(line, write.fileUtf8);
    line += " by " + who.name + " (uid " + std::to_string(who.uid) + "): ";
    line += write.written ? "written" : "failed, " + write.failure + ", nothing written";
    const std::vector<FieldChange> changes =
        write.recordRead ? Changes(write.before, write.after) : std::vector<FieldChange>{};
    // Tested before the empty list: a record that was not read has no changes either, and must not
    // be told as "no field changed".
    if (!write.recordRead) {
        line += write.refused ? "; the record was not read" : "; the record could not be read";
    } else if (changes.empty()) {
        line += "; no field changed";
    }
    for (std::size_t i = 0; i < changes.size(); ++i) {
        line += i == 0 ? "; " : ", ";
        line += changes[i].name;
        line += ' ';
        AppendValue(line, changes[i].oldText, changes[i].number);
        line += " -> ";
        AppendValue(line, changes[i].newText, changes[i].number);
    }
    return line;
}

std::string TrailJsonLine(const TrailWrite& write) {
    const Who who = CurrentUser();
    std::string line = "{\"time\":";
    // The time is taken while the line is built, so it is that of the report and not of the write
    // itself.
    AppendJsonString(line, ObserveNow().rfc3339);
    line += ",\"program\":";
    AppendJsonString(line, g_program);
    line += ",\"user\":";
    AppendJsonString(line, who.name);
    line += ",\"uid\":" + std::to_string(who.uid) + ",\"file\":";
    AppendJsonString(line, write.fileUtf8);
    line += ",\"node\":" + std::to_string(write.node) + ",\"kind\":";
    AppendJsonString(line, write.kind);
    // On failure this ends with an open "error" key that the next line fills. Both must test the
    // same flag, or the object is not valid JSON.
    line += write.written ? ",\"result\":\"written\"" : ",\"result\":\"failed\",\"error\":";
    if (!write.written) AppendJsonString(line, write.failure);
    line += ",\"changes\":{";
    const std::vector<FieldChange> changes =
        write.recordRead ? Changes(write.before, write.after) : std::vector<FieldChange>{};
    for (std::size_t i = 0; i < changes.size(); ++i) {
        if (i > 0) line += ',';
        AppendJsonString(line, changes[i].name);
        line += ":{\"old\":";
        AppendValue(line, changes[i].oldText, changes[i].number);
        line += ",\"new\":";
        AppendValue(line, changes[i].newText, changes[i].number);
        line += '}';
    }
    line += "}}";
    return line;
}

bool TrailReport(const TrailWrite& write) {
    // The system log gets its line first, so the attempt is on record there even if the trail file
    // then fails.
    const std::string text = TrailSyslogLine(write);
    ::syslog(write.written ? LOG_NOTICE : LOG_WARNING, "%s", text.c_str());
    // With no trail file there is nothing that could refuse the line, so this counts as success.
    if (g_trailFd < 0) return true;
    // One write of the whole line: with O_APPEND two programs' lines never mix.
    // After a line cut short, this one begins on a line of its own, so that
    // only the cut one is unreadable.
    const std::string line = (g_trailTorn ? "\n" : "") + TrailJsonLine(write) + "\n";
    const FullTransfer sent = WriteFull(g_trailFd, line.data(), line.size());
    // If 80 of 200 bytes went in, the file now ends in mid-line. If none did, its end has not
    // moved and the flag keeps its value, so an earlier cut is still mended by the next line.
    if (sent.count > 0) g_trailTorn = sent.count < line.size();
    if (sent.count == line.size()) {
        g_trailFailing = false;
        return true;
    }
    // A short count without an error number is told as a full disk, since strerror(0) would report
    // success.
    const std::string why = std::strerror(sent.error != 0 ? sent.error : ENOSPC);
    ::syslog(LOG_ERR, "cannot append to the trail file: %s", why.c_str());
    // Told on the first failure of a row; a line taken whole clears the flag and arms the notice
    // again.
    if (!g_trailFailing && g_failureNotice) g_failureNotice(g_trailPath, why);
    g_trailFailing = true;
    return false;
}
