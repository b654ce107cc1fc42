// One broker host's nodes, for the hub's drill-down: follows its
// PREFIX/HOST/node/+ topics, each node's JSON object as its exporter
// publishes it, retained, from a connection of its own that lasts while the
// sysop looks at that host. Like HubFollower, the program's loop waits on
// WakeFd() and takes a copy, so it never waits on the network.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "hosts/hosts_file.h"

class MqttSubscriber;

struct BrokerHostNodes {
    // Each node's JSON object by node number; a node whose retained message
    // was cleared (the host has fewer nodes now) is gone.
    std::map<unsigned, std::string> nodes;
    bool connected = false;
    std::string downWhy;  // while not connected, once the broker failed
};

class BrokerNodeFollower {
  public:
    // Starts following host's nodes through broker. Null, with the reason in
    // error, for a host that is not a host name or a login that cannot be read.
    static std::unique_ptr<BrokerNodeFollower> Start(const BrokerSource& broker,
                                                     const std::string& host, std::string& error);
    // Stops following: unsubscribed and disconnected when it returns.
    ~BrokerNodeFollower();
    BrokerNodeFollower(const BrokerNodeFollower&) = delete;
    BrokerNodeFollower& operator=(const BrokerNodeFollower&) = delete;

    const std::string& Host() const { return host_; }
    // Readable when the nodes changed since the last Take().
    int WakeFd() const { return wakeFd_; }
    // A copy of what is known now; clears WakeFd's readiness.
    BrokerHostNodes Take();

  private:
    BrokerNodeFollower(std::string prefix, std::string host);
    void Changed();

    std::string prefix_, host_;
    std::mutex mutex_;
    BrokerHostNodes state_;
    int wakeFd_ = -1;
    std::unique_ptr<MqttSubscriber> subscriber_;  // last: stopped first
};
