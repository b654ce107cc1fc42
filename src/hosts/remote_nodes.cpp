/*
 * Turns a host's JSON events into a list of node records, where node k sits at index k - 1 and a
 * gap is an empty optional. Apply handles the events of a stream, while SetNode and Remove change
 * one node by its number. Each record goes through NodeOf into a local first, so a refused one
 * leaves the list as it was. The list does not end in an empty slot: additions fill the last one
 * and removals trim the tail.
 */
#include "hosts/remote_nodes.h"

#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/text/cp437.h"

namespace {

using nlohmann::json;

// The most nodes one host's list takes: a node number from the network
// must not size the list without a bound.
constexpr unsigned kMostNodes = 65535;

// A text field of the record from its UTF-8, in code page 437; a character
// the code page lacks, or text longer than the field, is refused.
bool Field(const json& node, const char* key, char* field, std::size_t width, std::string& error) {
    const auto at = node.find(key);
    if (at == node.end() || !at->is_string()) {
        error = std::string("a node has no ") + key;
        return false;
    }
    const std::optional<std::string> cp437 = Utf8ToCp437(at->get_ref<const std::string&>());
    // The size is compared after conversion, when each character is one byte. Text exactly as long
    // as the field is taken and leaves no terminating zero, so readers of the field must stop at
    // its width.
    if (!cp437 || cp437->size() > width) {
        error = std::string("a node's ") + key + " does not fit its field";
        return false;
    }
    std::memset(field, 0, width);
    std::memcpy(field, cp437->data(), cp437->size());
    return true;
}

bool NodeOf(const json& node, unsigned& k, RemoteNode& remote, std::string& error) {
    if (!node.is_object()) {
        error = "a node is not an object";
        return false;
    }
    const auto number = node.find("node");
    if (number == node.end() || !number->is_number_unsigned() || number->get<unsigned>() == 0 ||
        number->get<unsigned>() > kMostNodes) {
        error = "a node has no number from 1 to 65535";
        return false;
    }
    k = number->get<unsigned>();
    char status[2] = {};
    const auto code = node.find("status");
    // A status of a single NUL character is taken as byte 0 here, without going through Field.
    if (code != node.end() && code->is_string() &&
        code->get_ref<const std::string&>() == std::string(1, '\0')) {
        status[0] = '\0';
    } else if (!Field(node, "status", status, 1, error)) {
        return false;
    }
    NodeRecord& r = remote.record;
    // Starting from a blank record gives mail_waiting and last_update their defaults: when either
    // is absent or of the wrong type it stays zero and the node is still taken, unlike the text
    // fields below.
    r = NodeRecord{};
    r.status = static_cast<UCHAR>(status[0]);
    if (!Field(node, "name", r.name, sizeof r.name, error) ||
        !Field(node, "city", r.city, sizeof r.city, error) ||
        !Field(node, "operation", r.operation, sizeof r.operation, error) ||
        !Field(node, "message", r.message, sizeof r.message, error)) {
        return false;
    }
    if (const auto mail = node.find("mail_waiting"); mail != node.end() && mail->is_boolean()) {
        r.mailWaiting = mail->get<bool>() ? 1 : 0;
    }
    if (const auto update = node.find("last_update");
        update != node.end() && update->is_number_integer()) {
        r.lastUpdate = static_cast<LONG>(update->get<long long>());
    }
    // A class that is missing or not in kDisplayClasses stays Unknown rather than refusing the
    // node.
    remote.displayClass = DisplayClass::Unknown;
    if (const auto shown = node.find("class"); shown != node.end() && shown->is_string()) {
        for (const DisplayClassEntry& entry : kDisplayClasses) {
            if (entry.name == shown->get_ref<const std::string&>()) {
                remote.displayClass = entry.displayClass;
            }
        }
    }
    return true;
}

json Parse(std::string_view data, std::string& error) {
    // With exceptions off, bad JSON comes back as a discarded value, which is neither array nor
    // object, so the callers' type checks refuse it and keep the error set here. They test error
    // for being empty, so it must be empty on entry.
    json parsed = json::parse(data, nullptr, false);
    if (parsed.is_discarded()) error = "an event is not JSON";
    return parsed;
}

}  // namespace

bool RemoteNodes::Apply(std::string_view event, std::string_view data, std::string& error) {
    if (event == "snapshot") {
        const json parsed = Parse(data, error);
        if (!parsed.is_array()) {
            if (error.empty()) error = "the snapshot is not a list of nodes";
            return false;
        }
        // Built aside and swapped in only when every node has passed. Nodes 1 and 4 give a list of
        // four with 2 and 3 empty; a number given twice keeps the later record, and an empty array
        // clears the list.
        std::vector<std::optional<RemoteNode>> nodes;
        for (const json& node : parsed) {
            unsigned k = 0;
            RemoteNode remote;
            if (!NodeOf(node, k, remote, error)) return false;
            if (nodes.size() < k) nodes.resize(k);
            nodes[k - 1] = remote;
        }
        nodes_ = std::move(nodes);
        return true;
    }
    if (event.empty()) {  // one node that changed
        const json parsed = Parse(data, error);
        unsigned k = 0;
        RemoteNode remote;
        if (!error.empty() || !NodeOf(parsed, k, remote, error)) return false;
        if (nodes_.size() < k) nodes_.resize(k);
        nodes_[k - 1] = remote;
        return true;
    }
    if (event == "removed") {
        const json parsed = Parse(data, error);
        if (!parsed.is_array()) {
            if (error.empty()) error = "removed is not a list of node numbers";
            return false;
        }
        // Entries that are not unsigned numbers, or lie outside the list, are passed over. The
        // trim then drops empty slots at the end: with nodes 1, 2 and 5 held, removing 5 shrinks
        // the list from five to two.
        for (const json& k : parsed) {
            if (!k.is_number_unsigned()) continue;
            const auto n = k.get<unsigned>();
            if (n >= 1 && n <= nodes_.size()) nodes_[n - 1].reset();
        }
        while (!nodes_.empty() && !nodes_.back()) nodes_.pop_back();
        return true;
    }
    if (event == "problem") {
        const json parsed = Parse(data, error);
        if (!parsed.is_object() || !parsed.contains("message") || !parsed["message"].is_string()) {
            if (error.empty()) error = "a problem without its message";
            return false;
        }
        problem_ = parsed["message"].get<std::string>();
        return true;
    }
    // An event of another name changes nothing and is not an error, so it does not put the host
    // down.
    return true;
}

bool RemoteNodes::SetNode(unsigned k, std::string_view data, std::string& error) {
    const json parsed = Parse(data, error);
    unsigned number = 0;
    RemoteNode remote;
    if (!error.empty() || !NodeOf(parsed, number, remote, error)) return false;
    // Record and topic must agree: a record numbered 5 under node 3's topic is refused. As NodeOf
    // takes no number below 1, this also refuses a k of 0 before k - 1 is used as an index.
    if (number != k) {
        error = "node " + std::to_string(number) + " under node " + std::to_string(k) + "'s topic";
        return false;
    }
    if (nodes_.size() < k) nodes_.resize(k);
    nodes_[k - 1] = remote;
    return true;
}

void RemoteNodes::Remove(unsigned k) {
    // A number outside the list is ignored, so removing a node twice does no harm.
    if (k >= 1 && k <= nodes_.size()) nodes_[k - 1].reset();
    while (!nodes_.empty() && !nodes_.back()) nodes_.pop_back();
}
