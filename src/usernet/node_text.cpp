/*
 * Renders one node record as UTF-8 appended to the caller's string, either as a status line or as
 * a JSON object. For JSON, a scoped writer puts the opening brace when built and the closing one
 * when destroyed; between them each field is a Key call whose returned buffer takes the value.
 * Bytes from the record go through the code page 437 appenders, the program's own texts through
 * AppendJsonString.
 */
#include "usernet/node_text.h"

#include <cstring>

#include "platform/text/cp437.h"
#include "platform/text/decimal.h"
#include "platform/text/json_string.h"
#include "usernet/display_class.h"
#include "usernet/status_line.h"
#include "usernet/status_text.h"
#include "usernet/time_of_day.h"

namespace {

// Separators of the two layouts: between fields, and between key and value.
struct Punctuation {
    std::string_view open, fieldSep, keySep, close;
};

constexpr Punctuation kInArray{"  {\n    ", ",\n    ", ": ", "\n  }"};
constexpr Punctuation kOneLine{"{", ",", ":", "}"};

class ObjectWriter {
  public:
    // Keeps references only, so the buffer and the punctuation must outlive the writer.
    ObjectWriter(std::string& out, const Punctuation& p) : out_(out), p_(p) { out_ += p_.open; }
    ~ObjectWriter() { out_ += p_.close; }
    ObjectWriter(const ObjectWriter&) = delete;
    ObjectWriter& operator=(const ObjectWriter&) = delete;

    // Separator, quoted key and key separator in one append: tens of
    // thousands of objects make the count of appends show.
    std::string& Key(std::string_view key) {
        // Separator, quotes, key and key separator must fit together in 64 bytes: last_update_text
        // in the array layout takes 6 + 1 + 16 + 1 + 2 = 26.
        char text[64];
        std::size_t n = 0;
        const auto put = [&](std::string_view part) {
            std::memcpy(text + n, part.data(), part.size());
            n += part.size();
        };
        // The opening text already holds the first field's line break and indent, so a separator
        // goes only before later fields.
        if (!first_) put(p_.fieldSep);
        first_ = false;
        put("\"");
        put(key);
        put("\"");
        put(p_.keySep);
        out_.append(text, n);
        return out_;
    }

  private:
    std::string& out_;
    const Punctuation& p_;
    bool first_ = true;
};

}  // namespace

void AppendStatusLine(std::string& out, unsigned k, const NodeRecord& record) {
    AppendNodeLine(out, k, record, AppendCp437AsUtf8);
}

void AppendNodeJson(std::string& out, unsigned k, const NodeRecord& r, JsonLayout layout,
                    const NodeJsonFeed* feed) {
    ObjectWriter o(out, layout == JsonLayout::InArray ? kInArray : kOneLine);
    AppendDecimal(o.Key("node"), k);
    // The byte 0x00 has no glyph of its own (it shows as a blank); keep it
    // apart from the space code.
    if (r.status == 0) {
        o.Key("status") += "\"\\u0000\"";
    } else {
        const char code = static_cast<char>(r.status);
        AppendCp437JsonString(o.Key("status"), std::string_view(&code, 1));
    }
    AppendJsonString(o.Key("status_text"), StatusText(r.status));
    // The width bounds the view, so a field filled to its end without a NUL is not read into the
    // next one.
    AppendCp437JsonString(o.Key("name"), FieldView(r.name, sizeof r.name));
    AppendCp437JsonString(o.Key("city"), FieldView(r.city, sizeof r.city));
    AppendCp437JsonString(o.Key("operation"), FieldView(r.operation, sizeof r.operation));
    AppendCp437JsonString(o.Key("message"), FieldView(r.message, sizeof r.message));
    o.Key("mail_waiting") += r.mailWaiting != 0 ? "true" : "false";
    AppendDecimal(o.Key("last_update"), r.lastUpdate);
    AppendJsonString(o.Key("last_update_text"), TimeOfDayText(r.lastUpdate));
    // Leaving here still closes the object, since the writer's destructor runs on every return.
    if (feed == nullptr) return;
    AppendJsonString(o.Key("class"), DisplayClassName(NodeDisplayClass(r.status, feed->ageSeconds,
                                                                       feed->hungAfterMinutes)));
    AppendJsonString(o.Key("observed_at"), feed->observedAt);
    // The key is written even without an age, so feed objects all have the same keys.
    if (feed->ageSeconds) {
        AppendDecimal(o.Key("age_seconds"), *feed->ageSeconds);
    } else {
        o.Key("age_seconds") += "null";
    }
}
