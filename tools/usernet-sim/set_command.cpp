/*
 * Changes chosen fields of one record. Status and time are parsed before the file is opened; then
 * the record is locked, read, altered in memory and written back whole. Once the file is open
 * every path runs down to the single close at the end, with rc carrying the result.
 */
#include <cstdio>
#include <cstdlib>
#include <string>

#include "commands.h"
#include "platform/dos/locale_text.h"
#include "sim_file.h"

namespace {

// A single character is taken as it is, so "5" gives 0x35. Longer text is a number in C notation:
// "73" and "0x49" both give 73, and "010" is octal 8.
bool ParseStatus(const std::string& text, UCHAR& status) {
    if (text.size() == 1) {
        status = static_cast<UCHAR>(text[0]);
        return true;
    }
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 0);
    // Empty text needs its own test, because strtoul leaves end on the terminating zero there too.
    if (text.empty() || *end != '\0' || value > 255) return false;
    status = static_cast<UCHAR>(value);
    return true;
}

// %n stores how many characters were read and is not counted in the result of 3, so "12:30:15x"
// fails on 8 against 9. "12:30:15" gives 45015. The limit on hours keeps the sum, at most
// 1800003599, within 32 signed bits; hours above 23 pass.
bool ParseTime(const std::string& text, LONG& seconds) {
    unsigned h = 0, m = 0, s = 0;
    int used = 0;
    if (std::sscanf(text.c_str(), "%u:%u:%u%n", &h, &m, &s, &used) != 3 ||
        static_cast<std::size_t>(used) != text.size() || m > 59 || s > 59 || h > 500000) {
        return false;
    }
    seconds = static_cast<LONG>(h * 3600 + m * 60 + s);
    return true;
}

// Texts are stored in code page 437, as Node Edit stores what is typed: the
// characters the locale spells, one byte each. Raw texts are such bytes
// already (say 0x9B, which no locale spells as a character of its own).
bool StoreText(const char* option, const std::optional<std::string>& text, bool raw, char* field,
               std::size_t width, std::size_t max) {
    // An option not given succeeds and leaves the field as read.
    if (!text) return true;
    const std::optional<std::string> stored = raw ? *text : LocaleTextToCp437(*text);
    if (!stored) {
        Complain(std::string(option) +
                 " holds a character that code page 437 lacks, or one the locale cannot read");
        return false;
    }
    // Measured after the conversion, so an accented letter that takes two bytes in UTF-8 counts as
    // one.
    if (stored->size() > max) {
        Complain(std::string(option) + " is at most " + std::to_string(max) + " characters");
        return false;
    }
    StoreFieldText(field, width, *stored);
    return true;
}

}  // namespace

int RunSet(const SetOptions& options) {
    UCHAR status = 0;
    if (options.status && !ParseStatus(*options.status, status)) {
        Complain("--status takes one character, or a value 0 to 255 such as 0x49");
        return kExitBadValue;
    }
    // Set on every successful change, even if only another field was named.
    LONG lastUpdate = TimeOfDayNow();
    if (options.time && !ParseTime(*options.time, lastUpdate)) {
        Complain("--time takes HH:MM:SS");
        return kExitBadValue;
    }

    SimFile file;
    if (int rc = OpenSimFile(options.file, true, file); rc != kExitOk) return rc;
    int rc = kExitOk;
    NodeRecord record{};
    if (!CheckNode(file, options.node)) {
        rc = kExitBadValue;
    } else if (!LockRecord(file, options.node, true)) {
        Complain(options.file + ": cannot lock node " + std::to_string(options.node));
        rc = kExitFailure;
    } else {
        // Read under the lock, so that fields not named go back with their current values.
        if (!ReadRecord(file, options.node, record)) {
            Complain(options.file + ": the record of node " + std::to_string(options.node) +
                     " is missing");
            rc = kExitFailure;
        } else if (!StoreText("--name", options.name, options.raw, record.name, sizeof record.name,
                              kNameMax) ||
                   !StoreText("--city", options.city, options.raw, record.city, sizeof record.city,
                              kCityMax) ||
                   !StoreText("--operation", options.operation, options.raw, record.operation,
                              sizeof record.operation, kOperationMax) ||
                   !StoreText("--message", options.message, options.raw, record.message,
                              sizeof record.message, sizeof record.message - 1)) {
            // Fields stored before the refused one changed only the copy in memory; nothing is
            // written.
            rc = kExitBadValue;
        } else {
            if (options.status) record.status = status;
            if (options.mail) record.mailWaiting = static_cast<UCHAR>(*options.mail);
            record.lastUpdate = lastUpdate;
            if (!WriteRecord(file, options.node, record)) {
                Complain(options.file + ": cannot write node " + std::to_string(options.node));
                rc = kExitFailure;
            }
        }
        // Reached after every outcome once the lock was obtained, and skipped when it was not.
        UnlockRecord(file, options.node);
    }
    CloseSimFile(file);
    return rc;
}
