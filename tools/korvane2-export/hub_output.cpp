/*
 * Follows the hosts a hosts file names and turns what is heard from them into one JSON text on a
 * board that the listener serves. Start() reads the file, starts the follower, publishes a first
 * board and then starts a thread. That thread sleeps in poll until the follower has a new board to
 * publish or Stop() signals stopFd_. The passes over the usernet file play no part here.
 */
#include "hub_output.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>

#include "export_log.h"
#include "hosts/hub_follower.h"
#include "web/hosts_json.h"

namespace {

std::int64_t Now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

std::vector<std::string> Names(const HostsFile& hosts) {
    std::vector<std::string> names;
    for (const ExporterHost& host : hosts.exporters) names.push_back(host.name);
    return names;
}

}  // namespace

HubOutput::HubOutput(std::function<bool()> listening) : listening_(std::move(listening)) {}

HubOutput::~HubOutput() {
    Stop();
}

void HubOutput::AddOptions(CLI::App& app) {
    app.add_option("--hosts", path_,
                   "Follow the exporters the hosts file FILE names and show them all on the hub "
                   "page at /hosts of --listen; FILE (the usernet file) may then be left out")
        ->type_name("FILE");
}

void HubOutput::CheckOptions() const {
    if (path_ && !listening_()) {
        throw CLI::ValidationError("--hosts", "only with --listen, which serves the hub page");
    }
}

ExportResult HubOutput::Start() {
    std::string error;
    if (!ReadHostsFile(*path_, hosts_, error)) {
        return ExportFailure{kExitOutputFailed, "--hosts " + error};
    }
    // Either kind is enough: a file with no exporter and one broker goes on.
    if (hosts_.exporters.empty() && hosts_.brokers.empty()) {
        return ExportFailure{kExitOutputFailed, "--hosts " + *path_ + ": names no host"};
    }
    follower_ = HubFollower::Start(hosts_, error);
    if (!follower_) return ExportFailure{kExitBadSecret, "--hosts " + *path_ + ": " + error};
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0) return ExportFailure{kExitOutputFailed, "--hosts: cannot make a descriptor"};
    // Publish touches said_ without a lock, so this first call has to come before the thread that
    // makes all the later ones.
    Publish(HostBoard(Names(hosts_)));  // /api/hosts answers from the start
    thread_ = std::thread([this] { Run(); });
    ExportLog("following the hosts of " + *path_ + ": " + std::to_string(hosts_.exporters.size()) +
              " exporter(s), " + std::to_string(hosts_.brokers.size()) + " broker(s)");
    return std::nullopt;
}

void HubOutput::Run() {
    for (;;) {
        pollfd fds[2] = {{stopFd_, POLLIN, 0}, {follower_->WakeFd(), POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) continue;  // a signal: ask again
        // Looked at first, so a stop wins over a board that is ready at the same moment.
        if (fds[0].revents != 0) return;
        if (fds[1].revents != 0) Publish(follower_->Take());
    }
}

void HubOutput::Publish(const HostBoard& board) {
    // Each host's ups and downs once in the log: names and reasons only.
    for (const HostRow* row : board.Sorted()) {
        const std::string& name = row->name;
        // Neither live nor with a reason gives an empty state, which is skipped and leaves said_
        // alone: live, then down without a reason, then live again logs one line.
        const std::string state =
            row->live ? "live" : (row->downWhy.empty() ? "" : "down: " + row->downWhy);
        if (state.empty() || said_[name] == state) continue;
        ExportLog("host " + name + ": " + state);
        said_[name] = state;
    }
    if (const std::uint64_t dropped = board_.Update(
            std::make_shared<const std::string>(HostsJson(board, hosts_.exporters, Now())))) {
        ExportLog("/events?hosts: dropped " + std::to_string(dropped) +
                  " client(s) more than 1 MiB behind; they reconnect");
    }
}

void HubOutput::Stop() {
    // Not joinable when Start() failed early or Stop() has already run, as it may have before the
    // destructor calls it again.
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        (void)!write(stopFd_, &one, sizeof one);
        thread_.join();
    }
    // Only after the join, since Run() uses both follower_ and stopFd_ until it returns.
    follower_.reset();
    board_.Close();
    if (stopFd_ >= 0) close(stopFd_);
    stopFd_ = -1;
}
