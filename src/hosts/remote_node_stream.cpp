/*
 * Keeps a copyable view of one exporter's nodes up to date from a background thread. Start reads
 * the login, sets up the callbacks and starts the thread last; the callbacks change view_ under
 * mutex_ and signal the eventfd, which Take clears before it copies the view.
 */
#include "hosts/remote_node_stream.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>

#include "hosts/host_secrets.h"
#include "net/event_stream_client.h"

struct RemoteNodeStream::Streams {
    std::unique_ptr<EventStreams> streams;
};

std::unique_ptr<RemoteNodeStream> RemoteNodeStream::Start(const ExporterHost& host,
                                                          std::string& error) {
    HostLogin login;
    if (!ReadExporterLogin(host, login, error)) return nullptr;
    StreamTarget target;
    target.url = host.url;
    if (!target.url.empty() && target.url.back() == '/') target.url.pop_back();
    target.url += "/events";
    target.bearerToken = login.token;
    target.user = login.user;
    target.password = login.password;
    target.caFile = host.caFile;

    std::unique_ptr<RemoteNodeStream> stream(new RemoteNodeStream());
    RemoteNodeStream* self = stream.get();
    StreamCallbacks callbacks;
    callbacks.live = [self](int) {
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->view_.live = true;
        self->view_.downWhy.clear();
        self->Changed();
    };
    callbacks.event = [self](int, std::string_view event, std::string_view data) {
        std::lock_guard<std::mutex> lock(self->mutex_);
        std::string why;
        // A refused event marks the view as not live but leaves the nodes already known in place,
        // so the list can still show them.
        if (!self->view_.nodes.Apply(event, data, why)) {
            self->view_.live = false;
            self->view_.downWhy = StreamDownText(StreamDown::NotOurs);
        }
        self->Changed();
    };
    callbacks.down = [self](int, StreamDown why, const std::string&) {
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->view_.live = false;
        self->view_.downWhy = StreamDownText(why);
        self->Changed();
    };
    self->streams_->streams = std::make_unique<EventStreams>(std::move(callbacks));
    self->streams_->streams->Add(target);
    // Started once the streams and their target are in place, since the loop uses both without a
    // lock.
    self->thread_ = std::thread([self] {
        while (!self->stop_) self->streams_->streams->Run(std::chrono::milliseconds(1000));
    });
    return stream;
}

RemoteNodeStream::RemoteNodeStream() : streams_(std::make_unique<Streams>()) {
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) throw std::runtime_error("cannot make the node stream's wake-up descriptor");
}

RemoteNodeStream::~RemoteNodeStream() {
    stop_ = true;
    // Null until Start fills it in, so an object dropped before that has nothing to wake or join.
    if (streams_->streams) streams_->streams->Wake();
    if (thread_.joinable()) thread_.join();
    close(wakeFd_);
}

void RemoteNodeStream::Changed() {
    const std::uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
}

RemoteNodeView RemoteNodeStream::Take() {
    // Reading first means a change during the copy can cause an extra wake-up but not a lost one.
    std::uint64_t count = 0;
    (void)!read(wakeFd_, &count, sizeof count);
    std::lock_guard<std::mutex> lock(mutex_);
    return view_;
}
