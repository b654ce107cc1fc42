// One host's node stream (/events) followed on a thread of its own while the
// host's node list is open, with the host's login from its files. The loop
// waits on WakeFd() and takes a copy when it is readable, as with the hub.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "hosts/hosts_file.h"
#include "hosts/remote_node_source.h"

class RemoteNodeStream : public RemoteNodeSource {
  public:
    // Null, with the host and the reason in error, when its login cannot be read.
    static std::unique_ptr<RemoteNodeStream> Start(const ExporterHost& host, std::string& error);
    ~RemoteNodeStream() override;
    RemoteNodeStream(const RemoteNodeStream&) = delete;
    RemoteNodeStream& operator=(const RemoteNodeStream&) = delete;

    int WakeFd() const override { return wakeFd_; }
    RemoteNodeView Take() override;

  private:
    struct Streams;
    RemoteNodeStream();
    void Changed();

    std::mutex mutex_;
    RemoteNodeView view_;
    int wakeFd_ = -1;
    std::atomic<bool> stop_{false};
    std::unique_ptr<Streams> streams_;
    std::thread thread_;
};
