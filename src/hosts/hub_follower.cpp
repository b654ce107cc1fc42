/*
 * Follows hosts from several threads into one board that the program's loop copies out. Start
 * prepares the board, the constructor opens the exporters' summary streams on one thread, and
 * StartBroker adds a subscriber for each broker. Their callbacks change board_ under mutex_ and
 * call Changed, which makes the eventfd readable; Take clears it and returns a copy.
 */
#include "hosts/hub_follower.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <stdexcept>

#include "hosts/broker_feed.h"
#include "hosts/host_secrets.h"
#include "net/event_stream_client.h"
#include "net/mqtt_subscriber.h"

struct HubFollower::Target {
    std::string name;
    StreamTarget stream;
};

// The subscriber is declared last so that it is destroyed first: its callbacks use feed through a
// plain pointer.
struct HubFollower::Broker {
    BrokerFeed feed;
    std::unique_ptr<MqttSubscriber> subscriber;
};

struct HubFollower::Streams {
    std::unique_ptr<EventStreams> streams;
    std::vector<std::string> names;  // by stream id
};

namespace {

std::int64_t Now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// An exporter's summary stream sends at least a keep-alive after 2 s of
// quiet (its listener looks once a second): this long without a byte is
// three of them missed, a host stopped or cut off rather than slow.
constexpr std::chrono::seconds kSummarySilentAfter{10};

}  // namespace

// Exporter logins are read before a thread exists; a broker refused later drops the hub, whose
// destructor stops what already runs.
std::unique_ptr<HubFollower> HubFollower::Start(const HostsFile& hosts, std::string& error) {
    std::vector<Target> targets;
    std::vector<std::string> names;
    for (const ExporterHost& host : hosts.exporters) {
        HostLogin login;
        if (!ReadExporterLogin(host, login, error)) return nullptr;
        Target target;
        target.name = host.name;
        target.stream.url = host.url + "/events?summary";
        target.stream.bearerToken = login.token;
        target.stream.user = login.user;
        target.stream.password = login.password;
        target.stream.caFile = host.caFile;
        target.stream.silentAfter = kSummarySilentAfter;
        targets.push_back(std::move(target));
        names.push_back(host.name);
    }
    HostBoard board(names);
    // These feeds are temporary and fill the board while no thread runs yet; StartBroker makes the
    // ones that stay, with the same index.
    for (std::size_t i = 0; i < hosts.brokers.size(); ++i) {
        BrokerFeed(hosts.brokers[i], static_cast<int>(i)).AddListed(board);
    }
    std::unique_ptr<HubFollower> hub(new HubFollower(std::move(targets), std::move(board)));
    for (std::size_t i = 0; i < hosts.brokers.size(); ++i) {
        if (!hub->StartBroker(hosts.brokers[i], static_cast<int>(i), error)) return nullptr;
    }
    return hub;
}

bool HubFollower::StartBroker(const BrokerSource& source, int index, std::string& error) {
    HostLogin login;
    MqttSubscription subscription;
    if (!ReadBrokerLogin(source, login, error) ||
        !BrokerSubscription(source, login, subscription, error)) {
        return false;
    }
    auto broker = std::make_unique<Broker>(Broker{BrokerFeed(source, index), nullptr});
    subscription.topics = broker->feed.Topics();
    // Callbacks may run before broker moves into brokers_; the pointer stays good because the move
    // changes the owner, not the object's address.
    Broker* b = broker.get();
    const std::string url = source.url;
    {
        // The streams' thread runs already.
        std::lock_guard<std::mutex> lock(mutex_);
        board_.SetBroker(static_cast<std::size_t>(index), url, false, "");
    }
    MqttSubscriberCallbacks callbacks;
    callbacks.up = [this, index, url] {
        std::lock_guard<std::mutex> lock(mutex_);
        if (board_.SetBroker(static_cast<std::size_t>(index), url, true, "")) Changed();
    };
    callbacks.message = [this, b](std::string_view topic, std::string_view payload) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (b->feed.Message(board_, topic, payload, Now())) Changed();
    };
    callbacks.down = [this, b, index, url](MqttDown why, const std::string&) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Kept in a variable so that both calls are made: joined directly by ||, a true first one
        // would skip the other.
        const bool said =
            board_.SetBroker(static_cast<std::size_t>(index), url, false, MqttDownText(why));
        if (b->feed.BrokerDown(board_, MqttDownText(why), Now()) || said) Changed();
    };
    broker->subscriber = MqttSubscriber::Start(subscription, std::move(callbacks), error);
    if (!broker->subscriber) {
        error = source.url + ": " + error;
        return false;
    }
    brokers_.push_back(std::move(broker));
    return true;
}

HubFollower::HubFollower(std::vector<Target> targets, HostBoard board)
    : targets_(std::move(targets)), board_(std::move(board)) {
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) throw std::runtime_error("cannot make the hub's wake-up descriptor");
    streams_ = std::make_unique<Streams>();
    StreamCallbacks callbacks;
    callbacks.live = [this](int id) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (board_.Live(streams_->names[static_cast<std::size_t>(id)])) Changed();
    };
    callbacks.event = [this](int id, std::string_view event, std::string_view data) {
        if (event != "summary") return;
        HostSummary summary;
        std::string error;
        const std::string& name = streams_->names[static_cast<std::size_t>(id)];
        std::lock_guard<std::mutex> lock(mutex_);
        if (ParseHostSummary(data, summary, error)) {
            board_.Summary(name, std::move(summary), Now());
        } else {
            board_.Down(name, StreamDownText(StreamDown::NotOurs), Now());
        }
        Changed();
    };
    callbacks.down = [this](int id, StreamDown why, const std::string&) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (board_.Down(streams_->names[static_cast<std::size_t>(id)], StreamDownText(why),
                        Now())) {
            Changed();
        }
    };
    streams_->streams = std::make_unique<EventStreams>(std::move(callbacks));
    // Callbacks look a host up by stream id, so names must grow in the order the streams are
    // added. They read it without the lock, which holds only while it is complete before the
    // thread starts and unchanged after.
    for (const Target& target : targets_) {
        streams_->streams->Add(target.stream);
        streams_->names.push_back(target.name);
    }
    thread_ = std::thread([this] { Run(); });
}

HubFollower::~HubFollower() {
    // Broker callbacks use board_ and wakeFd_, so the subscribers go first. stop_ is set before
    // Wake so that the loop finds it set when its wait ends, and the descriptor closes only after
    // the join.
    brokers_.clear();
    stop_ = true;
    streams_->streams->Wake();
    if (thread_.joinable()) thread_.join();
    close(wakeFd_);
}

void HubFollower::Run() {
    while (!stop_) streams_->streams->Run(std::chrono::milliseconds(1000));
}

void HubFollower::Changed() {
    // The eventfd adds these up: three changes before one Take leave a count of 3, and a single
    // read sets it back to 0.
    const std::uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
}

HostBoard HubFollower::Take() {
    // Cleared before the copy: a change landing in between is in the copy and merely wakes the
    // loop again, whereas clearing afterwards could swallow the wake-up of a change the copy
    // missed. With nothing pending, the non-blocking read returns at once.
    std::uint64_t count = 0;
    (void)!read(wakeFd_, &count, sizeof count);
    std::lock_guard<std::mutex> lock(mutex_);
    return board_;
}
