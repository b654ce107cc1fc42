// Control-program services on POSIX: the usernet file, byte-range locks with a
// time-out, access checks, local time, process priority and the beep. Every
// call returns 0 on success or one of the ERROR_ codes below; nothing throws.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "platform/basetypes.h"

using HFILE = int;
inline constexpr HFILE NULLHFILE = -1;

// ---- Return codes ----------------------------------------------------------
inline constexpr APIRET NO_ERROR = 0;
inline constexpr APIRET ERROR_INVALID_FUNCTION = 1;
inline constexpr APIRET ERROR_FILE_NOT_FOUND = 2;
inline constexpr APIRET ERROR_PATH_NOT_FOUND = 3;
inline constexpr APIRET ERROR_ACCESS_DENIED = 5;
inline constexpr APIRET ERROR_INVALID_HANDLE = 6;
inline constexpr APIRET ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr APIRET ERROR_WRITE_FAULT = 29;
inline constexpr APIRET ERROR_READ_FAULT = 30;
inline constexpr APIRET ERROR_LOCK_VIOLATION = 33;
inline constexpr APIRET ERROR_NOT_SUPPORTED = 50;
inline constexpr APIRET ERROR_INVALID_PARAMETER = 87;
inline constexpr APIRET ERROR_INTERRUPT = 95;
inline constexpr APIRET ERROR_DISK_FULL = 112;
inline constexpr APIRET ERROR_NEGATIVE_SEEK = 131;
inline constexpr APIRET ERROR_INVALID_PCLASS = 303;
inline constexpr APIRET ERROR_INVALID_PDELTA = 304;
inline constexpr APIRET ERROR_INVALID_SCOPE = 305;
inline constexpr APIRET ERROR_TIMEOUT = 640;

// ---- Files -----------------------------------------------------------------
inline constexpr ULONG FILE_BEGIN = 0;
inline constexpr ULONG FILE_CURRENT = 1;
inline constexpr ULONG FILE_END = 2;

// Opens an existing file for reading and writing, with every other opener
// (the BBS nodes) allowed to read, write and lock it too. With readOnly, a
// file this user may read but not write (a watch-only account) is opened for
// reading only, and *readOnly says which it was.
APIRET DosOpenUsernet(const char* path, HFILE* out, bool* readOnly = nullptr);
// With true, DosOpenUsernet opens for reading only from then on, and says so,
// whatever this user may do: a screen that is to watch and never write.
void DosSetUsernetReadingOnly(bool readingOnly);

// Why the usernet file at path cannot be opened, in words for a person
// ("Permission denied", "Is a directory"), from a look at the path now.
std::string DosOpenFailureReason(const char* path);
APIRET DosClose(HFILE file);
APIRET DosSetFilePtr(HFILE file, LONG offset, ULONG method, ULONG* newPosition);

// Read and write at an explicit offset, leaving the file pointer alone. A
// transfer that stops part of the way (end of file, disk full) succeeds with
// the count it reached; callers compare the count.
APIRET DosReadAt(HFILE file, std::uint64_t offset, void* buffer, ULONG length, ULONG* bytesRead);
APIRET DosWriteAt(HFILE file, std::uint64_t offset, const void* buffer, ULONG length,
                  ULONG* bytesWritten);

// Makes sure the bytes of a range inside the file have room on the disk, so
// that a write over them cannot run out of space part of the way; the file's
// size stays as it is. ERROR_DISK_FULL when there is no room;
// ERROR_NOT_SUPPORTED where the file system cannot promise it (a write there
// takes its chance).
APIRET DosAllocateRange(HFILE file, std::uint64_t offset, ULONG length);

// The open file's size, and whether it is still the file its path names:
// `replaced` when another file was renamed over it or it has been deleted. A
// file moved away, with nothing at the path, is not replaced: there is
// nothing else to go to. One fstat and one stat.
struct FILESTATE {
    std::uint64_t size = 0;
    bool replaced = false;
};
APIRET DosQueryFileState(HFILE file, const char* path, FILESTATE* state);

// Which file an open handle is, or which file a path names now: equal
// identities are the same file. While a handle stays open its file's inode
// cannot be given to another, so a caller may keep the handle's identity and
// compare the path's with it later at the cost of one stat.
struct FILEIDENTITY {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FILEIDENTITY&) const = default;
};
APIRET DosQueryFileIdentity(HFILE file, FILEIDENTITY* identity);
APIRET DosQueryPathIdentity(const char* path, FILEIDENTITY* identity);

// ---- Byte-range locks ------------------------------------------------------
struct FILELOCK {
    LONG lOffset;
    LONG lRange;
};

inline constexpr ULONG LOCK_EXCLUSIVE = 0;
inline constexpr ULONG LOCK_SHARED = 1;

// Releases `unlock`, then takes `lock`, waiting up to timeoutMs for other
// holders to let go; ERROR_LOCK_VIOLATION when the wait runs out,
// ERROR_INTERRUPT at once when the program is asked to end meanwhile
// (DosSetStopCheck). Either range may be null or have lRange 0. The locks are
// open-file-description locks, so they conflict with the classic POSIX locks
// other processes take.
APIRET DosSetFileLocks(HFILE file, const FILELOCK* unlock, const FILELOCK* lock, ULONG timeoutMs,
                       ULONG flags);

// True when another lock owner holds a write lock on part of the range.
// Locks are advisory here, so a reader has to ask.
bool DosRangeWriteLocked(HFILE file, std::uint64_t offset, std::uint64_t length);

// ---- Waits cut short -------------------------------------------------------
// A wait for another process (the lock wait, a wait for a node to finish its
// record) ends at once when the program has been asked to end (SIGTERM,
// SIGHUP, SIGINT): the caller gives up and the program goes on to end as
// asked. The window system knows of those signals, this layer does not, so
// the program names the check once; without one nothing cuts a wait short.
using STOPCHECK = bool (*)();
void DosSetStopCheck(STOPCHECK check);
bool DosStopRequested();

// ---- Waits shown -----------------------------------------------------------
// The same waits hold the program's loop for up to their time-out, so the
// screen would not change: the program may name a notice that shows what it
// waits for. It is told after each pause, before the next attempt
// (over = false), and once more when a wait it was told of ends (over =
// true); a wait that needed no pause tells it nothing.
struct WAITNOTE {
    HFILE file = NULLHFILE;
    std::uint64_t offset = 0;  // the range waited for
    std::int64_t msWaited = 0;
    std::int64_t msLeft = 0;
    bool changing = false;  // its bytes kept changing, rather than a lock being held
    bool over = false;
};
using WAITNOTICE = void (*)(const WAITNOTE& note);
void DosSetWaitNotice(WAITNOTICE notice);
void DosNoteWait(const WAITNOTE& note);

// Tells the notice of one wait: each pause, and the end once any pause was told.
class WaitNoteScope {
  public:
    WaitNoteScope(HFILE file, std::uint64_t offset, std::int64_t started)
        : file_(file), offset_(offset), started_(started) {}
    ~WaitNoteScope();
    WaitNoteScope(const WaitNoteScope&) = delete;
    WaitNoteScope& operator=(const WaitNoteScope&) = delete;
    void Pause(std::int64_t now, std::int64_t deadline, bool changing);

  private:
    HFILE file_;
    std::uint64_t offset_;
    std::int64_t started_;
    bool told_ = false;
};

// ---- Access checks ---------------------------------------------------------
inline constexpr ULONG ACCESS_READ = 1;
inline constexpr ULONG ACCESS_WRITE = 2;

// Tests the path, not an open handle. Reading fails when the file cannot be
// found or read; writing also fails when the file has no write permission bit
// at all, which root would otherwise be granted.
APIRET DosQueryPathInfo(const char* path, ULONG access);

// ---- Date and time ---------------------------------------------------------
struct DATETIME {
    UCHAR hours;
    UCHAR minutes;
    UCHAR seconds;
    UCHAR hundredths;
    UCHAR day;
    UCHAR month;
    USHORT year;
    SHORT timezone;  // minutes west of UTC
    UCHAR weekday;   // 0 = Sunday
};

// The local date and time of the one clock the program reads.
APIRET DosGetDateTime(DATETIME* dt);

// Sets the clock to a moment (seconds since the epoch, shown in local time as
// the real clock is) and stops it there: from then on only DosSleep moves it,
// at once, so a test's ten-second wait takes no time. nullopt goes back to the
// real clock.
void DosSetClockForTesting(std::optional<std::time_t> fixedTime);

// Milliseconds on the clock waits are measured against (the lock wait, the
// header's access wait): the monotonic clock, or the test's clock while one
// is set.
std::int64_t DosQueryWaitClock();
// Pauses the thread for ms milliseconds; on the test's clock, moves it on
// instead.
void DosSleep(ULONG ms);

// ---- Process priority ------------------------------------------------------
inline constexpr ULONG PRTYS_PROCESS = 0;
inline constexpr ULONG PRTYC_NOCHANGE = 0;
inline constexpr ULONG PRTYC_REGULAR = 2;
inline constexpr LONG PRTYD_MAXIMUM = 31;

// Moves the process priority by delta within the regular class: a positive
// delta raises it. The delta maps onto nice with its sign turned round, +31 and
// -31 reaching the ends of nice's range; the result is clamped there. pid 0 is
// this process. A refusal by the system is returned.
APIRET DosSetPriority(ULONG scope, ULONG priorityClass, LONG delta, ULONG pid);

// ---- Sound -----------------------------------------------------------------
// A terminal has one sound: the bell, written to standard error.
APIRET DosBeep(ULONG hertz, ULONG milliseconds);
