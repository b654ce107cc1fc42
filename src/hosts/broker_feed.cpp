/*
 * Turns a broker's URL and login into MQTT subscription settings, and the messages that then
 * arrive into changes on a HostBoard. A BrokerFeed holds one broker's topic prefix, index and
 * listed hosts; Topics gives what to subscribe to, AddListed puts the listed hosts on the board,
 * and Message splits each topic with ParseBrokerTopic before it touches a row. The index ties rows
 * to their broker, so a feed changes the rows that carry its own index and leaves the others
 * alone.
 */
#include "hosts/broker_feed.h"

#include <charconv>

bool BrokerSubscription(const BrokerSource& broker, const HostLogin& login,
                        MqttSubscription& subscription, std::string& error) {
    std::string_view rest = broker.url;
    subscription = MqttSubscription{};
    if (rest.substr(0, 8) == "mqtts://") {
        subscription.tls = true;
        subscription.port = 8883;
        rest.remove_prefix(8);
    } else if (rest.substr(0, 7) == "mqtt://") {
        rest.remove_prefix(7);
    } else {
        error = broker.url + ": not an mqtt:// or mqtts:// URL";
        return false;
    }
    if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    std::string_view port;
    // Brackets are handled before the search for a colon, since an IPv6 address has colons of its
    // own: "[::1]:1884" gives host "::1" and port "1884".
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) {
            error = broker.url + ": an IPv6 address without its closing ']'";
            return false;
        }
        subscription.host = std::string(rest.substr(1, close - 1));
        if (close + 1 < rest.size()) port = rest.substr(close + 2);
    } else if (const std::size_t colon = rest.rfind(':'); colon != std::string_view::npos) {
        subscription.host = std::string(rest.substr(0, colon));
        port = rest.substr(colon + 1);
    } else {
        subscription.host = std::string(rest);
    }
    // Without a port, or with nothing after the colon, the scheme's default stays.
    if (!port.empty()) {
        int number = 0;
        const auto r = std::from_chars(port.data(), port.data() + port.size(), number);
        // The whole text must be the number: "1884x" stops early and is refused, as are 0 and
        // 70000.
        if (r.ec != std::errc{} || r.ptr != port.data() + port.size() || number < 1 ||
            number > 65535) {
            error = broker.url + ": not a port";
            return false;
        }
        subscription.port = number;
    }
    if (subscription.host.empty()) {
        error = broker.url + ": names no host";
        return false;
    }
    subscription.user = login.user;
    subscription.password = login.password;
    subscription.caFile = broker.caFile;
    return true;
}

std::optional<BrokerTopic> ParseBrokerTopic(const std::string& prefix, std::string_view topic) {
    // The length is tested first, which keeps topic[prefix.size()] in range. The slash test stops
    // prefix "home" from matching "home2/...".
    if (topic.size() <= prefix.size() + 1 || topic.substr(0, prefix.size()) != prefix ||
        topic[prefix.size()] != '/') {
        return std::nullopt;
    }
    topic.remove_prefix(prefix.size() + 1);
    const std::size_t slash = topic.find('/');
    if (slash == std::string_view::npos || !IsHostName(topic.substr(0, slash))) return std::nullopt;
    BrokerTopic parsed;
    parsed.host = std::string(topic.substr(0, slash));
    const std::string_view what = topic.substr(slash + 1);
    if (what == "summary") {
        parsed.kind = BrokerTopic::Kind::Summary;
    } else if (what == "status") {
        parsed.kind = BrokerTopic::Kind::Status;
    } else if (what.substr(0, 5) == "node/") {
        // K as the exporter writes it: no sign, no leading zero.
        const std::string_view digits = what.substr(5);
        unsigned k = 0;
        const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), k);
        // A node of 0 is refused too, by the leading zero rule; "12" gives 12, while "012", "12/x"
        // and "65536" give nothing.
        if (digits.empty() || digits.front() == '0' || r.ec != std::errc{} ||
            r.ptr != digits.data() + digits.size() || k > 65535) {
            return std::nullopt;
        }
        parsed.kind = BrokerTopic::Kind::Node;
        parsed.node = k;
    } else {
        return std::nullopt;
    }
    return parsed;
}

BrokerFeed::BrokerFeed(const BrokerSource& broker, int index)
    : prefix_(broker.prefix), index_(index), listed_(broker.hosts) {}

std::vector<std::string> BrokerFeed::Topics() const {
    // With no listed hosts, the + wildcard stands for exactly one level, the host name. Node
    // topics are not asked for in either case.
    if (listed_.empty()) return {prefix_ + "/+/summary", prefix_ + "/+/status"};
    std::vector<std::string> topics;
    for (const std::string& host : listed_) {
        topics.push_back(prefix_ + "/" + host + "/summary");
        topics.push_back(prefix_ + "/" + host + "/status");
    }
    return topics;
}

void BrokerFeed::AddListed(HostBoard& board) const {
    for (const std::string& host : listed_) board.Add(host, index_);
}

// Returns what the board's call returns, or false when the message is ignored.
bool BrokerFeed::Message(HostBoard& board, std::string_view topic, std::string_view payload,
                         std::int64_t now) {
    const std::optional<BrokerTopic> parsed = ParseBrokerTopic(prefix_, topic);
    if (!parsed || parsed->kind == BrokerTopic::Kind::Node) return false;
    if (const HostRow* row = board.Find(parsed->host); row == nullptr) {
        // Only a wildcard brings new hosts; a cleared message brings none.
        if (!listed_.empty() || payload.empty()) return false;
        board.Add(parsed->host, index_);
    } else if (row->broker != index_) {
        // The host's row belongs to another broker, which alone may change it.
        return false;
    }
    if (payload.empty()) return false;  // a retained message cleared: the last word stands
    if (parsed->kind == BrokerTopic::Kind::Status) {
        if (payload == "online") return board.Live(parsed->host);
        if (payload == "offline") return board.Down(parsed->host, kExporterOffline, now);
        return false;
    }
    HostSummary summary;
    std::string error;
    if (!ParseHostSummary(payload, summary, error)) {
        // An unreadable summary marks the host down with that reason rather than leaving its old
        // state standing.
        return board.Down(parsed->host, "summary not understood", now);
    }
    return board.Summary(parsed->host, std::move(summary), now);
}

bool BrokerFeed::BrokerDown(HostBoard& board, const std::string& why, std::int64_t now) const {
    bool changed = false;
    for (const HostRow* row : board.Sorted()) {
        // Down comes before changed in the ||, so that it still runs for the remaining rows once
        // one has changed.
        if (row->broker == index_) changed = board.Down(row->name, why, now) || changed;
    }
    return changed;
}
