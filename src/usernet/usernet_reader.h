// The one reader of the usernet file, for every program that reads it: the
// monitor, korvane2-status, the follow core and usernet-sim check. It works on
// a handle the caller opened and knows nothing of the program around it.
//
// The read policy, the same everywhere: a record whose bytes are the ones
// last taken needs no guard; a changed record is taken only from a read made
// under a shared lock on its 189 bytes, taken without waiting and held for
// that one read. A node that holds the record under its write lock makes the
// lock fail, so its half-written record is never taken. Readers take no other
// lock and never write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos/doscalls.h"
#include "platform/dos/full_io.h"
#include "usernet/node_record.h"

enum class RecordRead {
    Whole,  // the record as a node last finished writing it
    Short,  // the file ends before the record does, or the read failed
    Busy,   // a node holds it under its write lock, or it changed while read
};

// Why a guarded read gave Busy, for a caller that says so.
enum class BusyReason {
    Locked,    // another process holds a write lock on the record
    Changing,  // the two reads differed: a writer that takes no lock
};

// ---- The header ------------------------------------------------------------

enum class HeaderCheck {
    Good,
    Short,       // fewer than the header's 6 bytes
    BadVersion,  // version outside 150 to 155
};

struct HeaderLook {
    HeaderCheck check = HeaderCheck::Short;
    std::size_t bytes = 0;  // how many of the header's bytes there were
    UsernetHeader header{};
};

// One read of the file's header; false when the read failed or the file is
// shorter than the header.
bool ReadHeaderImage(HFILE file, HeaderImage& image);

// Checks the first `count` bytes of a file, read already.
HeaderLook CheckHeaderBytes(const unsigned char* bytes, std::size_t count);

// The tools' text for a header that is not Good, without the file's name: it says
// first, in plain words, that the file is not a usernet file.
std::string HeaderProblemText(const HeaderLook& look);

// The tools' text for a file that ends before its last record.
std::string RecordsMissingText(unsigned missing, unsigned total);

// ---- Records ---------------------------------------------------------------

// One read with no guard at all.
RecordRead ReadRecordAt(HFILE file, std::uint64_t offset, RecordImage& image);

// One read of up to `length` bytes at `offset` with no guard (the first read
// of a stretch that GuardChangedRecords then checks, or a header): the bytes
// read, fewer at the file's end, none when the read failed.
std::optional<std::size_t> ReadStretchAt(HFILE file, std::uint64_t offset, unsigned char* into,
                                         std::size_t length);

// The same read for a tool that says why it failed: the bytes read before the
// file's end or a failure, and the failure's errno (0 when none), also after
// part of the stretch was read.
FullTransfer ReadStretchTellingWhy(HFILE file, std::uint64_t offset, unsigned char* into,
                                   std::size_t length);

// The guarded read of the record at `offset`: the shared lock across one
// read, and that read must agree with `first` (a read made just before; one
// is made when none is given), which catches nodes that write without a lock.
RecordRead ReadRecordGuardedAt(HFILE file, std::uint64_t offset, RecordImage& image,
                               const RecordImage* first = nullptr, BusyReason* why = nullptr);

// The guarded read, tried again while the record is busy, for up to waitMs on
// the wait clock: the time a node gets to finish its write. Busy at once when
// the program is asked to end (DosStopRequested). `why` gets the reason of
// the last refusal.
RecordRead ReadRecordGuardedWaiting(HFILE file, std::uint64_t offset, RecordImage& image,
                                    ULONG waitMs, BusyReason* why = nullptr);
// The same wait up to a deadline on the wait clock, for a caller whose
// records share one wait (a one-shot report gives all it finds held one
// second together). One guarded read even when the deadline has passed.
RecordRead ReadRecordGuardedUntil(HFILE file, std::uint64_t offset, RecordImage& image,
                                  std::int64_t deadline, BusyReason* why = nullptr);

// The same guard for several changed records of one stretch: `first` holds
// the stretch as one read gave it, record i at first + i * 189 and at
// base + i * 189 in the file; `changed` lists the indexes (ascending) that
// need the guard. One shared lock over the changed records' span and one read
// of it when no node holds any of it; record by record otherwise. `scratch` is
// the caller's buffer for that read. The verdict for each entry of `changed`.
std::vector<RecordRead> GuardChangedRecords(HFILE file, std::uint64_t base,
                                            const unsigned char* first,
                                            const std::vector<unsigned>& changed,
                                            std::vector<unsigned char>& scratch);

// ---- The file under the path -----------------------------------------------

// How a path is spelt: as the monitor stores it (code page 437, given to the
// system through the dos layer), or as the system's own name, as a tool is
// given it on its command line.
enum class PathSpelling { Stored, Host };

// Which file was opened, kept so that a look at the path is one stat.
struct OpenedFile {
    HFILE file = NULLHFILE;
    std::string path;
    PathSpelling spelling = PathSpelling::Stored;
    FILEIDENTITY identity{};
};

enum class PathLook {
    Same,     // the path names the open file
    Another,  // the path names another file: the open one was replaced
    Nothing,  // nothing can be found at the path
};

// Remembers which file `file` is; false when the system cannot say.
bool RememberOpenedFile(HFILE file, const std::string& path, OpenedFile& opened);
// The same from what the open call found.
void RememberOpenedFile(HFILE file, const std::string& path, PathSpelling spelling,
                        const FILEIDENTITY& identity, OpenedFile& opened);

// What the path names now, compared with the file remembered.
PathLook LookAtPath(const OpenedFile& opened);
