/*
 * Keeps a view of one host's nodes up to date from MQTT messages and hands out copies of it. Start
 * connects a subscriber whose callbacks change the view or the connection flags under mutex_ and
 * then call Changed, which makes wakeFd_ readable. Whoever waits on that descriptor calls Take,
 * which clears the wake-up and copies the view under the same mutex. The broker's connection and
 * the host's own status are kept apart, and Take joins them into live and downWhy.
 */
#include "hosts/broker_node_follower.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "hosts/broker_feed.h"
#include "hosts/host_secrets.h"
#include "hosts/host_summary.h"
#include "net/mqtt_subscriber.h"

namespace {

constexpr unsigned kMostNodeTopics = 65535;

}  // namespace

std::unique_ptr<BrokerNodeFollower> BrokerNodeFollower::Start(const BrokerSource& broker,
                                                              const std::string& host,
                                                              std::string& error) {
    if (!IsHostName(host)) {
        error = "\"" + host + "\" is not a host name";
        return nullptr;
    }
    HostLogin login;
    MqttSubscription subscription;
    if (!ReadBrokerLogin(broker, login, error) ||
        !BrokerSubscription(broker, login, subscription, error)) {
        return nullptr;
    }
    // With a list of hosts, node topics are added one by one once a summary gives their number.
    // For prefix "a/b" and host "h1" the topics start as a/b/h1/status and a/b/h1/summary, with
    // a/b/h1/node/+ added only when there is no list.
    const bool exact = !broker.hosts.empty();
    const std::string under = broker.prefix + "/" + host + "/";
    subscription.topics = {under + "status", under + "summary"};
    if (!exact) subscription.topics.push_back(under + "node/+");
    std::unique_ptr<BrokerNodeFollower> follower(
        new BrokerNodeFollower(broker.prefix, host, exact));
    if (follower->wakeFd_ < 0) {
        error = "cannot make the node follower's wake-up: " + std::string(std::strerror(errno));
        return nullptr;
    }
    // The callbacks keep this bare pointer, so the subscriber has to be gone before the follower's
    // members are; the destructor keeps that order.
    BrokerNodeFollower* self = follower.get();
    MqttSubscriberCallbacks callbacks;
    callbacks.up = [self] {
        std::lock_guard lock(self->mutex_);
        // The broker sends every retained node, the status and the summary again.
        self->view_.nodes = RemoteNodes();
        self->connected_ = true;
        // Taken as online until a status message says otherwise.
        self->offline_ = false;
        self->brokerDownWhy_.clear();
        self->Changed();
    };
    callbacks.message = [self](std::string_view topic, std::string_view payload) {
        self->Message(topic, payload);
    };
    callbacks.down = [self](MqttDown why, const std::string&) {
        std::lock_guard lock(self->mutex_);
        self->connected_ = false;
        self->brokerDownWhy_ = MqttDownText(why);
        self->Changed();
    };
    std::unique_ptr<MqttSubscriber> subscriber =
        MqttSubscriber::Start(subscription, std::move(callbacks), error);
    if (!subscriber) return nullptr;
    // Callbacks may already be running here. Until subscriber_ is set, FollowNodesUpTo returns
    // early and wantedUpTo_ remembers the count: after an early summary of 8 nodes, node/1 to
    // node/8 are subscribed to below.
    std::lock_guard lock(self->mutex_);
    self->subscriber_ = std::move(subscriber);
    // A summary that came before the subscriber was ours named the nodes.
    self->FollowNodesUpTo(self->wantedUpTo_);
    return follower;
}

BrokerNodeFollower::BrokerNodeFollower(std::string prefix, std::string host, bool exact)
    : prefix_(std::move(prefix)), host_(std::move(host)), exact_(exact) {
    // Non-blocking, so that a Take with nothing new returns at once instead of waiting in read.
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

BrokerNodeFollower::~BrokerNodeFollower() {
    std::unique_ptr<MqttSubscriber> subscriber;
    {
        // Taken out first: a callback still running sees none to subscribe with.
        std::lock_guard lock(mutex_);
        subscriber = std::move(subscriber_);
    }
    // Destroyed without the mutex held, since a callback may be waiting for it. The descriptor is
    // closed after that because callbacks write to it.
    subscriber.reset();
    if (wakeFd_ >= 0) close(wakeFd_);
}

// Several changes before a Take add up in the eventfd's counter and wake the reader once. The
// write's result can be dropped: a full counter is readable already.
void BrokerNodeFollower::Changed() {
    const std::uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
}

std::string BrokerNodeFollower::NodeTopic(unsigned k) const {
    return prefix_ + "/" + host_ + "/node/" + std::to_string(k);
}

// Called with mutex_ held. The range only grows: counts of 3, 5 and then 2 subscribe to 1-3, then
// 4-5, then nothing.
void BrokerNodeFollower::FollowNodesUpTo(unsigned count) {
    if (!exact_ || !subscriber_ || count <= subscribedUpTo_) return;
    std::vector<std::string> topics;
    for (unsigned k = subscribedUpTo_ + 1; k <= count; ++k) topics.push_back(NodeTopic(k));
    subscriber_->Subscribe(topics);
    subscribedUpTo_ = count;
}

void BrokerNodeFollower::Message(std::string_view topic, std::string_view payload) {
    const std::optional<BrokerTopic> parsed = ParseBrokerTopic(prefix_, topic);
    if (!parsed || parsed->host != host_) return;
    std::lock_guard lock(mutex_);
    switch (parsed->kind) {
        case BrokerTopic::Kind::Status:
            // Any other payload, an empty one included, leaves the status as it was.
            if (payload == "online" || payload == "offline") {
                offline_ = payload == "offline";
                Changed();
            }
            return;
        case BrokerTopic::Kind::Summary: {
            HostSummary summary;
            std::string error;
            // An empty or malformed summary keeps the last problem text and node count.
            if (payload.empty() || !ParseHostSummary(payload, summary, error)) return;
            view_.nodes.SetProblem(summary.readable ? std::string() : summary.problem);
            // Bounded as a usernet file is: the count comes from the network.
            wantedUpTo_ = std::min(summary.nodes, kMostNodeTopics);
            FollowNodesUpTo(wantedUpTo_);
            Changed();
            return;
        }
        case BrokerTopic::Kind::Node: {
            // MQTT clears a retained message with an empty payload, so this means the node is
            // gone, not that it is malformed.
            if (payload.empty()) {
                view_.nodes.Remove(parsed->node);
                Changed();
                return;
            }
            // A node not of our exporter's form, or filed under another
            // number, is left out: the broker takes anyone's messages.
            std::string error;
            if (view_.nodes.SetNode(parsed->node, payload, error)) Changed();
            return;
        }
    }
}

RemoteNodeView BrokerNodeFollower::Take() {
    // Cleared before the view is copied: a change that comes in between sets the descriptor again
    // and costs at most one needless wake-up. In the other order that change could go unnoticed.
    std::uint64_t count = 0;
    (void)!read(wakeFd_, &count, sizeof count);
    std::lock_guard lock(mutex_);
    RemoteNodeView view = view_;
    view.live = connected_ && !offline_;
    // A lost broker outranks an offline host, as the status may be out of date by then. Before the
    // first connection or failure the reason is empty.
    view.downWhy = !connected_ ? brokerDownWhy_ : offline_ ? kExporterOffline : std::string();
    return view;
}
