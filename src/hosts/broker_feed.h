// What one broker of the hosts file holds, turned into the hosts of a
// HostBoard: each host publishes its summary at PREFIX/HOST/summary and its
// state at PREFIX/HOST/status ("online"; "offline" when it stops, and as its
// last will when it dies), both retained, and its nodes at PREFIX/HOST/node/K.
// Without a list of hosts the broker's hosts are every one that appears
// under the prefix; with one, only those, by their exact topics (some
// clustered brokers keep retained messages but do not hand them to a
// wildcard subscription).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/host_board.h"
#include "hosts/host_secrets.h"
#include "hosts/hosts_file.h"
#include "net/mqtt_subscriber.h"

// A host's line while its status says "offline": the exporter stopped, or
// died and the broker published its last will.
inline constexpr const char* kExporterOffline = "exporter offline";

// Where the broker is and how to log in, from its entry and its login.
// False with error for a url not of mqtt://HOST[:PORT] or mqtts://....
bool BrokerSubscription(const BrokerSource& broker, const HostLogin& login,
                        MqttSubscription& subscription, std::string& error);

// A topic under PREFIX/ split into its host and what it is; nullopt for any
// other topic, and for a host level that is not a host name.
struct BrokerTopic {
    enum class Kind { Summary, Status, Node } kind = Kind::Summary;
    std::string host;
    unsigned node = 0;  // Node: K, 1 to 65535, as the exporter writes it
};
std::optional<BrokerTopic> ParseBrokerTopic(const std::string& prefix, std::string_view topic);

class BrokerFeed {
  public:
    // index: the broker's place in HostsFile::brokers, kept on its rows.
    BrokerFeed(const BrokerSource& broker, int index);

    // The filters to subscribe to: PREFIX/+/summary and PREFIX/+/status, or
    // each listed host's two exact topics.
    std::vector<std::string> Topics() const;
    // The listed hosts' rows, there before the broker says anything of them.
    void AddListed(HostBoard& board) const;

    // One message from the broker; whether the board changed. A host the
    // board has from another source (an exporter, another broker) is left
    // to that source.
    bool Message(HostBoard& board, std::string_view topic, std::string_view payload,
                 std::int64_t now);
    // The broker cannot be reached: every host of it down, with why.
    bool BrokerDown(HostBoard& board, const std::string& why, std::int64_t now) const;

  private:
    std::string prefix_;
    int index_;
    std::vector<std::string> listed_;
};
