/*
 * Builds a stamp from a record's fields and later checks it by computing the same checksum again.
 * StampMessage and CheckStamp must pass the same field widths, or a record that was stamped
 * correctly could fail.
 */
#include "sim_stamp.h"

#include <cstdio>

namespace {

std::uint32_t Fnv1a(const std::string& text) {
    std::uint32_t hash = 2166136261u;
    // The bytes are taken as unsigned, since a negative char would sign-extend and flip the upper
    // bits of hash as well.
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

std::uint32_t Checksum(unsigned k, unsigned char status, const std::string& name,
                       const std::string& city, const std::string& operation,
                       std::uint32_t sequence) {
    // The bars keep the field borders in the sum: city AB with operation C gives AB|C, while A
    // with BC gives A|BC.
    const std::string text = std::to_string(k) + '|' + static_cast<char>(status) + '|' + name +
                             '|' + city + '|' + operation + '|' + std::to_string(sequence);
    return Fnv1a(text);
}

}  // namespace

std::string StampMessage(unsigned k, const NodeRecord& record, std::uint32_t sequence) {
    const std::uint32_t sum =
        Checksum(k, record.status, FieldText(record.name, 26), FieldText(record.city, 25),
                 FieldText(record.operation, 49), sequence);
    char text[64];
    std::snprintf(text, sizeof text, "seq %u st %02X sum %08X", static_cast<unsigned>(sequence),
                  static_cast<unsigned>(record.status), static_cast<unsigned>(sum));
    return text;
}

StampCheck CheckStampTexts(unsigned k, unsigned char status, const std::string& name,
                           const std::string& city, const std::string& operation,
                           const std::string& message) {
    if (message.rfind("seq ", 0) != 0) return StampCheck::None;
    unsigned sequence = 0;
    unsigned code = 0;
    unsigned sum = 0;
    int used = 0;
    // The %n is not counted in the result, so a full match gives 3. used must also reach the end
    // of the message: "seq 12 st 44 sum 89ABCDEF" sets it to 25, and one trailing character makes
    // the stamp Bad.
    if (std::sscanf(message.c_str(), "seq %u st %2X sum %8X%n", &sequence, &code, &sum, &used) !=
            3 ||
        static_cast<std::size_t>(used) != message.size() || code != status) {
        return StampCheck::Bad;
    }
    return Checksum(k, status, name, city, operation, sequence) == sum ? StampCheck::Good
                                                                       : StampCheck::Bad;
}

StampCheck CheckStamp(unsigned k, const NodeRecord& record) {
    return CheckStampTexts(k, record.status, FieldText(record.name, 26), FieldText(record.city, 25),
                           FieldText(record.operation, 49), FieldText(record.message, 81));
}
