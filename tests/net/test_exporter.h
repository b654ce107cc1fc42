// A real korvane2-export on 127.0.0.1 for the client's tests, and the ports
// they give it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/temp_dir.h"

// A port nothing listens on, from below the kernel's range of automatic
// ports: a client's own reconnects take their local ports from that range,
// and one could take the port an exporter is to listen on again.
int FreePort();

// Started with --listen 127.0.0.1:port and extra; constructed once its first
// pass is made (it says READY=1 on NOTIFY_SOCKET then), or ready() is false.
class TestExporter {
  public:
    TestExporter(const TempDir& dir, const std::string& usernet, int port,
                 const std::vector<std::string>& extra);
    bool ready() const { return ready_; }
    // SIGTERM, then its exit status.
    int Stop();
    // SIGKILL: it dies with no word to anyone, as a crash would.
    void Kill();
    // SIGSTOP and SIGCONT: it holds its connections open and sends nothing,
    // as a host hung or cut off does, then goes on.
    void Pause();
    void Resume();

  private:
    std::unique_ptr<BackgroundProcess> process_;
    bool ready_ = false;
};
