// One libmosquitto client driven by a thread of its caller's, the part both
// of our MQTT clients share: its creation with a wake-up, the login and TLS,
// one turn of the connection watched with poll(), the library's last error
// line, the stop and the growing pause between attempts, and our texts for
// how an attempt failed. What a client subscribes to or publishes, and what
// it makes of an end, stays with that client.
//
// poll(), not libmosquitto's select() loop: select() cannot take a descriptor
// beyond FD_SETSIZE (1024), and the exporter's listener with thousands of
// clients, or a hub with a thousand hosts' streams, puts the broker's socket
// past it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

struct mosquitto;  // only a pointer here: mosquitto.h stays with the clients

// libmosquitto's result code, and errno as it stood beside it.
struct MqttResult {
    int rc = 0;
    int error = 0;
};

class MqttConnection {
  public:
    MqttConnection() = default;
    ~MqttConnection();
    MqttConnection(const MqttConnection&) = delete;
    MqttConnection& operator=(const MqttConnection&) = delete;

    // Creates the client, MQTT 3.1.1, for use from several threads, with
    // owner as the data its callbacks get, and the wake-up. False with error
    // when the system refuses either.
    bool Open(void* owner, std::string& error);
    mosquitto* client() const { return client_; }

    // No user: nothing to set, true. False when libmosquitto refuses it.
    bool UseLogin(const std::string& user, const std::string& password);
    // Verifies the broker by caFile, or by the system's CAs when it is empty.
    // Empty when taken, else libmosquitto's reason.
    std::string UseTls(const std::string& caFile);

    // For the client's log callback: keeps an error line's reason, which for
    // a failed TLS handshake is OpenSSL's.
    void KeepLogLine(int level, const char* text);
    // Of the attempt in progress: the library's last error line, empty if none.
    std::string LibraryError() const;
    // Of the attempt in progress: the socket's pending error when poll() saw
    // it fail, 0 if none.
    int SocketError() const { return socketError_; }

    // The first connect, or again to the same broker; forgets the last
    // attempt's errors. MOSQ_ERR_SUCCESS while it goes on.
    MqttResult Connect(bool first, const std::string& host, int port, int keepAliveSeconds);
    // One turn: waits up to waitMilliseconds for the socket or a wake, then
    // lets libmosquitto read, write and keep the connection alive.
    // tlsPending: the TLS handshake is not known to be done. MOSQ_ERR_SUCCESS
    // while the connection goes on.
    MqttResult RunTurn(bool tlsPending, int waitMilliseconds);
    // Sends what is queued if the socket takes it now; never waits.
    void SendQueued();

    // Cuts the turn's wait short: something is queued, or a stop.
    void Wake() const;
    // Ends the pauses; Stopping() is true from here on. The caller wakes the
    // turn once it has queued what is to go out last (a disconnect).
    void Stop();
    bool Stopping() const;
    // Waits the pause before the next attempt; false when stopping.
    bool Pause(std::chrono::seconds pause);

  private:
    mosquitto* client_ = nullptr;
    int wakeEvent_ = -1;
    int socketError_ = 0;  // on the connection's thread only

    mutable std::mutex mutex_;  // guards what follows
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::string libraryError_;
};

// The pause before each next attempt: first after a connection that was up,
// else doubled after each failed attempt in a row, up to longest.
class MqttRetryPause {
  public:
    MqttRetryPause(std::chrono::seconds first, std::chrono::seconds longest)
        : first_(first), longest_(longest), next_(first) {}
    std::chrono::seconds After(bool wasUp);

  private:
    std::chrono::seconds first_;
    std::chrono::seconds longest_;
    std::chrono::seconds next_;
};

// Whether a failed attempt was the TLS handshake: libmosquitto reports
// OpenSSL's refusal as a protocol error of the socket.
bool MqttIsTlsFailure(MqttResult end);
// The system's or libmosquitto's text for how an attempt or a turn failed.
std::string MqttFailureText(MqttResult end);
