// Follows every exporter a hosts file names, on a thread of its own: each
// host's summary stream (/events?summary) into one HostBoard, each stream's
// ups and downs as the host's state. Each broker the file names is followed
// from a thread of its own into the same board: its hosts' retained
// summaries and states, hosts added as they appear. The program's loop waits on WakeFd()
// and takes a copy of the board when it is readable, so the loop never
// waits on the network.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hosts/host_board.h"
#include "hosts/hosts_file.h"

class HubFollower {
  public:
    // Reads each host's login from its files, then starts following. Null,
    // with the host and the reason in error, when a login cannot be read.
    static std::unique_ptr<HubFollower> Start(const HostsFile& hosts, std::string& error);
    ~HubFollower();
    HubFollower(const HubFollower&) = delete;
    HubFollower& operator=(const HubFollower&) = delete;

    // Readable when the board changed since the last Take().
    int WakeFd() const { return wakeFd_; }
    // A copy of the board as it is now; clears WakeFd's readiness.
    HostBoard Take();

  private:
    struct Target;
    struct Broker;
    HubFollower(std::vector<Target> targets, HostBoard board);
    bool StartBroker(const BrokerSource& source, int index, std::string& error);
    void Run();
    void Changed();

    std::vector<Target> targets_;
    std::mutex mutex_;
    HostBoard board_;
    int wakeFd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    struct Streams;
    std::unique_ptr<Streams> streams_;
    std::vector<std::unique_ptr<Broker>> brokers_;  // their threads stopped first
};
