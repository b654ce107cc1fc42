/*
 * Finds ports by trial binds, and runs the exporter as a child process that reports to a datagram
 * socket owned by the constructor. The constructor blocks on that socket, so a test can connect as
 * soon as it returns with ready() true. The other methods only send signals through process_,
 * which is set once the socket is bound, so they need a constructor that got that far.
 */
#include "net/test_exporter.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>

int FreePort() {
    // Stays in force if the range cannot be opened. With 32768 the picks run from 10000 to 32767;
    // the max below keeps the bounds in order when the kernel's range starts lower.
    int low = 32768;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> low;
    std::random_device seed;
    std::uniform_int_distribution<int> pick(10000, std::max(10001, low - 1));
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int port = pick(seed);
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        // The bind is only a trial and the socket is closed at once, so nothing reserves the port
        // for the caller.
        const bool free = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        if (free) return port;
    }
    // No port was found in 200 attempts.
    return 0;
}

TestExporter::TestExporter(const TempDir& dir, const std::string& usernet, int port,
                           const std::vector<std::string>& extra) {
    static int starts = 0;
    const std::string notify = dir.File("notify." + std::to_string(++starts));
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, notify.c_str(), sizeof address.sun_path - 1);
    unlink(notify.c_str());
    // Bound before the child starts, so that its message has somewhere to arrive however early it
    // is sent.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return;
    }
    // Going through env sets the variable for the child alone and leaves the test's own
    // environment unchanged.
    std::vector<std::string> argv = {"/usr/bin/env",
                                     "NOTIFY_SOCKET=" + notify,
                                     KORVANE2_EXPORT_PATH,
                                     "--interval",
                                     "100",
                                     "--listen",
                                     "127.0.0.1:" + std::to_string(port)};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(usernet);
    process_ = std::make_unique<BackgroundProcess>(argv);
    timeval wait{60, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char said[64] = {};
    // One recv takes one whole datagram, and the spare byte keeps the text terminated. After 60
    // seconds of silence recv returns -1 and ready_ stays false.
    ready_ = recv(fd, said, sizeof said - 1, 0) > 0 && std::string(said) == "READY=1";
    close(fd);
}

int TestExporter::Stop() {
    process_->Signal(SIGTERM);
    return process_->Wait();
}

void TestExporter::Kill() {
    process_->Signal(SIGKILL);
    process_->Wait();
}

void TestExporter::Pause() {
    process_->Signal(SIGSTOP);
}

void TestExporter::Resume() {
    process_->Signal(SIGCONT);
}
