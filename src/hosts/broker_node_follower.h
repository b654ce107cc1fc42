// One broker host's nodes, for the host list's view of that host: follows
// its PREFIX/HOST/node/+ topics, each node's JSON object as its exporter
// publishes it, retained, from a connection of its own that lasts while the
// sysop looks at that host; and the host's status and summary beside them,
// for whether its exporter is there and what its last pass said was wrong.
// Where the hosts file lists the broker's hosts, each node is subscribed to
// by its exact topic, node/1 up to the summary's node count, for a broker
// that does not hand retained messages to a wildcard.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "hosts/hosts_file.h"
#include "hosts/remote_node_source.h"

class MqttSubscriber;

class BrokerNodeFollower : public RemoteNodeSource {
  public:
    // Starts following host's nodes through broker. Null, with the reason in
    // error, for a host that is not a host name or a login that cannot be read.
    static std::unique_ptr<BrokerNodeFollower> Start(const BrokerSource& broker,
                                                     const std::string& host, std::string& error);
    // Stops following: unsubscribed and disconnected when it returns.
    ~BrokerNodeFollower() override;
    BrokerNodeFollower(const BrokerNodeFollower&) = delete;
    BrokerNodeFollower& operator=(const BrokerNodeFollower&) = delete;

    const std::string& Host() const { return host_; }
    int WakeFd() const override { return wakeFd_; }
    // Live while the broker is connected and the host's status is not
    // "offline"; the nodes kept while not.
    RemoteNodeView Take() override;

  private:
    BrokerNodeFollower(std::string prefix, std::string host, bool exact);
    void Changed();
    std::string NodeTopic(unsigned k) const;
    // Exact: subscribes to the nodes up to count not subscribed to yet.
    void FollowNodesUpTo(unsigned count);
    void Message(std::string_view topic, std::string_view payload);

    std::string prefix_, host_;
    bool exact_;
    std::mutex mutex_;  // guards all below
    RemoteNodeView view_;
    bool connected_ = false, offline_ = false;
    std::string brokerDownWhy_;
    unsigned subscribedUpTo_ = 0;  // exact: node topics subscribed to
    unsigned wantedUpTo_ = 0;      // exact: the summary's node count
    int wakeFd_ = -1;
    std::unique_ptr<MqttSubscriber> subscriber_;
};
