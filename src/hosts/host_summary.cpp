/*
 * Reads a summary's JSON into a HostSummary and counts the callers in it. The host, node count,
 * classes and three node lists must be there with the right types, while other fields keep their
 * defaults when missing or of another type. The result is filled as parsing goes on, so after a
 * false return it may be half done and must not be used.
 */
#include "hosts/host_summary.h"

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// An empty list is fine, a missing one is not, and one bad entry refuses the whole summary. Types
// are tested before each get, which would throw on a mismatch. The parser stores whole numbers
// without a minus sign as unsigned, so a node of -1 or 3.0 is refused, while since may be
// negative.
bool Nodes(const json& root, const char* key, std::vector<SummaryNode>& into, std::string& error) {
    const auto list = root.find(key);
    if (list == root.end() || !list->is_array()) {
        error = std::string(key) + " is not a list";
        return false;
    }
    for (const json& item : *list) {
        if (!item.is_object() || !item.contains("node") || !item["node"].is_number_unsigned() ||
            !item.contains("since") || !item["since"].is_number_integer()) {
            error = std::string(key) + ": an entry without its node or since";
            return false;
        }
        SummaryNode node;
        node.node = item["node"].get<unsigned>();
        node.since = item["since"].get<std::int64_t>();
        for (auto [field, into_text] :
             {std::pair{"status_text", &node.statusText}, std::pair{"name", &node.name},
              std::pair{"city", &node.city}}) {
            // These texts are optional: one that is missing or not a string stays empty.
            const auto value = item.find(field);
            if (value != item.end() && value->is_string()) *into_text = value->get<std::string>();
        }
        into.push_back(std::move(node));
    }
    return true;
}

}  // namespace

unsigned HostSummary::Callers() const {
    unsigned callers = 0;
    for (const DisplayClassEntry& entry : kDisplayClasses) {
        if (HasCaller(entry.displayClass)) callers += Count(entry.displayClass);
    }
    // A probably hung node still has its caller, whose record has gone quiet.
    return callers + Count(DisplayClass::ProbablyHung);
}

bool ParseHostSummary(std::string_view text, HostSummary& summary, std::string& error) {
    summary = HostSummary{};
    // With exceptions turned off, bad JSON comes back as a discarded value, tested next.
    const json root = json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        error = "not a summary (no JSON object)";
        return false;
    }
    // Each contains must come before its [], since looking up a missing key in a const object is
    // undefined.
    if (!root.contains("host") || !root["host"].is_string() || !root.contains("nodes") ||
        !root["nodes"].is_number_unsigned() || !root.contains("classes") ||
        !root["classes"].is_object()) {
        error = "not a summary (no host, nodes or classes)";
        return false;
    }
    summary.host = root["host"].get<std::string>();
    summary.nodes = root["nodes"].get<unsigned>();
    // Goes through the classes known here, so a name the exporter adds is ignored and one it
    // leaves out counts 0. The counts need not add up to nodes.
    for (const DisplayClassEntry& entry : kDisplayClasses) {
        const auto count = root["classes"].find(std::string(entry.name));
        if (count != root["classes"].end() && count->is_number_unsigned()) {
            summary.classes[static_cast<std::size_t>(entry.displayClass)] = count->get<unsigned>();
        }
    }
    if (!Nodes(root, "paging", summary.paging, error) ||
        !Nodes(root, "drop_pending", summary.dropPending, error) ||
        !Nodes(root, "probably_hung", summary.probablyHung, error)) {
        return false;
    }
    // A summary that does not say counts as readable.
    if (const auto readable = root.find("readable");
        readable != root.end() && readable->is_boolean()) {
        summary.readable = readable->get<bool>();
    }
    if (const auto problem = root.find("problem"); problem != root.end() && problem->is_string()) {
        summary.problem = problem->get<std::string>();
    }
    if (const auto last = root.find("last_pass"); last != root.end() && last->is_number_integer()) {
        summary.lastPass = last->get<std::int64_t>();
    }
    return true;
}
