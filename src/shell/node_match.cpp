/*
 * Answers for one line at a time whether it holds a searched text, who its caller is and how old
 * its record is. The line-index functions go through KnownRecord to the bytes the poller keeps,
 * cut text fields out of them as views, and hand those to the CP437 helpers. Only the text search
 * has a fallback for a line without a record, the text in the list box; the others then return an
 * empty result.
 */
#include "shell/node_match.h"

#include <cstring>

#include "app/app_state.h"
#include "monitor/node_lines.h"
#include "platform/little_endian.h"
#include "platform/text/cp437.h"
#include "platform/win/win.h"
#include "usernet/display_class.h"
#include "usernet/status_text.h"

namespace {

// A text field up to its first NUL, never past its width.
std::string_view Field(const unsigned char* record, std::size_t offset, std::size_t width) {
    // The view points into the record itself and copies nothing, so it is good only while those
    // bytes stay in place. Bytes after the NUL are left out, so remains of a longer old value are
    // not searched.
    const auto* at = reinterpret_cast<const char*>(record + offset);
    const void* nul = std::memchr(at, '\0', width);
    return {at,
            nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - at) : width};
}

// A text field of a record in memory, to its first NUL within its width.
template <std::size_t N>
std::string_view Field(const char (&field)[N]) {
    const void* nul = std::memchr(field, '\0', N);
    return {field,
            nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - field) : N};
}

// Each field is searched by itself, so a text that runs from the end of one field into the next is
// not found. foldedText must be folded already.
bool FieldsHoldText(unsigned char status, std::string_view name, std::string_view city,
                    std::string_view operation, std::string_view message,
                    std::string_view foldedText) {
    return Cp437ContainsFolded(StatusText(status), foldedText) ||
           Cp437ContainsFolded(name, foldedText) || Cp437ContainsFolded(city, foldedText) ||
           Cp437ContainsFolded(operation, foldedText) || Cp437ContainsFolded(message, foldedText);
}

const unsigned char* KnownRecord(unsigned index) {
    ShownRecords& shown = PollerShownRecords();
    // The range test comes first because known may be indexed only below Nodes().
    if (index >= shown.Nodes() || shown.known[index] == 0 || !shown.records) return nullptr;
    return shown.RecordOf(index);
}

}  // namespace

bool NodeHoldsText(unsigned index, std::string_view foldedText) {
    const unsigned char* record = KnownRecord(index);
    if (record == nullptr) {
        // Not read (yet, or at the last try): the line as it shows.
        if (g_app.hwndList == NULLHANDLE) return false;
        // Zeroed, so that the search sees an empty string if the query writes nothing.
        char line[256] = {};
        WinSendMsg(g_app.hwndList, LM_QUERYITEMTEXT,
                   MPFROM2SHORT(static_cast<USHORT>(index), sizeof line), MPFROMP(line));
        return Cp437ContainsFolded(line, foldedText);
    }
    return FieldsHoldText(record[kStatusOffset],
                          Field(record, kNameOffset, sizeof(NodeRecord::name)),
                          Field(record, kCityOffset, sizeof(NodeRecord::city)),
                          Field(record, kOperationOffset, sizeof(NodeRecord::operation)),
                          Field(record, kMessageOffset, sizeof(NodeRecord::message)), foldedText);
}

bool RecordHoldsText(const NodeRecord& record, std::string_view foldedText) {
    return FieldsHoldText(record.status, Field(record.name), Field(record.city),
                          Field(record.operation), Field(record.message), foldedText);
}

std::string NodeCallerFolded(unsigned index) {
    const unsigned char* record = KnownRecord(index);
    if (record == nullptr) return {};
    // The result is a string of its own, so a sort can keep it without holding on to the record.
    return Cp437Folded(Field(record, kNameOffset, sizeof(NodeRecord::name)));
}

std::optional<std::int64_t> NodeUpdateAge(unsigned index, std::int32_t secondsOfDay) {
    const unsigned char* record = KnownRecord(index);
    if (record == nullptr) return std::nullopt;
    return TimeOfDayAge(ReadLongLe(record + kLastUpdateOffset), secondsOfDay);
}
