/*
 * Writes a mosquitto configuration into the test's folder, runs the broker on it as a child
 * process, and tries the port until a connection is accepted. The configuration must be complete
 * on disk before the child starts, and the log path chosen on the way is the one tests read later.
 * Publishing is separate: a short-lived client queues its messages, then turns the library's
 * network loop by hand until the acknowledgements are counted.
 */
#include "net/test_broker.h"

#include <arpa/inet.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

namespace {

bool Listening(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool yes = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return yes;
}

}  // namespace

TestBroker::TestBroker(const TempDir& dir, int port, const std::string& user,
                       const std::string& password)
    : port_(port) {
    // Shared by all brokers of the test process, so a second one in the same folder gets
    // mosquitto.2.conf and its own log instead of overwriting the first one's.
    static int starts = 0;
    const std::string name = "mosquitto." + std::to_string(++starts);
    std::ofstream conf(dir.File(name + ".conf"));
    // Started by root, the broker would drop to its own user, which cannot
    // see into the test's folder.
    if (const passwd* me = getpwuid(getuid())) conf << "user " << me->pw_name << "\n";
    log_ = dir.File(name + ".log");
    conf << "listener " << port << " 127.0.0.1\n"
         << "persistence false\n"
         << "log_dest file " << log_ << "\n";
    for (const char* type : {"error", "warning", "notice", "information", "subscribe"}) {
        conf << "log_type " << type << "\n";
    }
    if (user.empty()) {
        conf << "allow_anonymous true\n";
    } else {
        const std::string file = dir.File(name + ".passwd");
        // Leaving here starts no broker: process_ stays null and ready_ false.
        if (RunProcess({"/usr/bin/mosquitto_passwd", "-c", "-b", file, user, password}).exitCode !=
            0)
            return;
        conf << "allow_anonymous false\npassword_file " << file << "\n";
    }
    // Flushes the buffered text; the stream would otherwise still be open, perhaps with lines
    // unwritten, when the broker reads the file.
    conf.close();
    process_ = std::make_unique<BackgroundProcess>(
        std::vector<std::string>{"/usr/sbin/mosquitto", "-c", dir.File(name + ".conf")});
    // Until it listens; twenty seconds only bound a failure.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The assignment is intended: ready_ keeps the last probe's answer, whichever condition ends
    // the loop.
    while (!(ready_ = Listening(port)) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool PublishRetained(int port, const std::vector<std::pair<std::string, std::string>>& messages) {
    mosquitto_lib_init();
    // Handed to the client as its user data. The callback runs inside mosquitto_loop on this
    // thread, so a plain int is enough.
    int acknowledged = 0;
    mosquitto* client = mosquitto_new(nullptr, true, &acknowledged);
    if (client == nullptr) return false;
    mosquitto_publish_callback_set(client,
                                   [](mosquitto*, void* data, int) { ++*static_cast<int*>(data); });
    bool good = mosquitto_connect(client, "127.0.0.1", port, 30) == MOSQ_ERR_SUCCESS;
    for (const auto& [topic, payload] : messages) {
        // Once good is false, the && skips the remaining publishes. At QoS 1 success here is not
        // yet delivery; the callback reports that later.
        good = good &&
               mosquitto_publish(client, nullptr, topic.c_str(), static_cast<int>(payload.size()),
                                 payload.data(), 1, true) == MOSQ_ERR_SUCCESS;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // With no messages the loop is skipped and 0 == 0 holds, so the result is just whether the
    // connect succeeded.
    while (good && acknowledged < static_cast<int>(messages.size()) &&
           std::chrono::steady_clock::now() < deadline) {
        good = mosquitto_loop(client, 100, 1) == MOSQ_ERR_SUCCESS;
    }
    good = good && acknowledged == static_cast<int>(messages.size());
    mosquitto_disconnect(client);
    mosquitto_destroy(client);
    return good;
}
