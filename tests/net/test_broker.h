// A real mosquitto on 127.0.0.1 for the hub's broker tests, and a publisher
// that puts many retained messages on it at once.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

// Started on port with nothing kept on disk; anonymous, or with one user
// and password. Constructed once it listens, or ready() is false. Its log
// has a line "ID QOS FILTER" for each filter a client subscribes to.
class TestBroker {
  public:
    TestBroker(const TempDir& dir, int port, const std::string& user = "",
               const std::string& password = "");
    bool ready() const { return ready_; }
    int port() const { return port_; }
    std::string Url() const { return "mqtt://127.0.0.1:" + std::to_string(port_); }
    const std::string& LogFile() const { return log_; }

  private:
    std::unique_ptr<BackgroundProcess> process_;
    int port_ = 0;
    std::string log_;
    bool ready_ = false;
};

// Publishes each (topic, payload) retained at QoS 1 and returns once the
// broker has acknowledged them all; false when it did not.
bool PublishRetained(int port, const std::vector<std::pair<std::string, std::string>>& messages);
