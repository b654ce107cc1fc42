// The service manager's readiness notice (systemd's NOTIFY_SOCKET protocol):
// "READY=1" once the first pass has read the file and every output has had
// it, so that whatever waits for the exporter (a unit of Type=notify, a test)
// starts on a served host, not on an empty one.
#pragma once

#include <string>

class ReadyNotice {
  public:
    // Takes NOTIFY_SOCKET out of the environment (the page programs must not
    // speak for the exporter). Call before any thread starts.
    ReadyNotice();
    // Sends READY=1 once; nothing when no socket was named. A notice that
    // cannot be sent is said once on stderr and never stops the exporter.
    void AfterFirstPass();

  private:
    std::string socket_;
    bool sent_ = false;
};
