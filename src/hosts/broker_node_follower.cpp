#include "hosts/broker_node_follower.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>

#include "hosts/broker_feed.h"
#include "hosts/host_secrets.h"
#include "net/mqtt_subscriber.h"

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
    subscription.topics = {broker.prefix + "/" + host + "/node/+"};
    std::unique_ptr<BrokerNodeFollower> follower(new BrokerNodeFollower(broker.prefix, host));
    if (follower->wakeFd_ < 0) {
        error = "cannot make the node follower's wake-up: " + std::string(std::strerror(errno));
        return nullptr;
    }
    BrokerNodeFollower* self = follower.get();
    MqttSubscriberCallbacks callbacks;
    callbacks.up = [self] {
        std::lock_guard lock(self->mutex_);
        // The broker sends every retained node again.
        self->state_.nodes.clear();
        self->state_.connected = true;
        self->state_.downWhy.clear();
        self->Changed();
    };
    callbacks.message = [self](std::string_view topic, std::string_view payload) {
        const std::optional<BrokerTopic> parsed = ParseBrokerTopic(self->prefix_, topic);
        if (!parsed || parsed->kind != BrokerTopic::Kind::Node || parsed->host != self->host_) {
            return;
        }
        std::lock_guard lock(self->mutex_);
        if (payload.empty()) {
            if (self->state_.nodes.erase(parsed->node) != 0) self->Changed();
            return;
        }
        // Only a JSON object is a node; anything else from the broker is not ours.
        const nlohmann::json node = nlohmann::json::parse(payload, nullptr, false);
        if (!node.is_object()) return;
        self->state_.nodes[parsed->node] = std::string(payload);
        self->Changed();
    };
    callbacks.down = [self](MqttDown why, const std::string&) {
        std::lock_guard lock(self->mutex_);
        self->state_.connected = false;
        self->state_.downWhy = MqttDownText(why);
        self->Changed();
    };
    follower->subscriber_ = MqttSubscriber::Start(subscription, std::move(callbacks), error);
    if (!follower->subscriber_) return nullptr;
    return follower;
}

BrokerNodeFollower::BrokerNodeFollower(std::string prefix, std::string host)
    : prefix_(std::move(prefix)), host_(std::move(host)) {
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

BrokerNodeFollower::~BrokerNodeFollower() {
    subscriber_.reset();
    if (wakeFd_ >= 0) close(wakeFd_);
}

void BrokerNodeFollower::Changed() {
    const std::uint64_t one = 1;
    (void)!write(wakeFd_, &one, sizeof one);
}

BrokerHostNodes BrokerNodeFollower::Take() {
    std::uint64_t count = 0;
    (void)!read(wakeFd_, &count, sizeof count);
    std::lock_guard lock(mutex_);
    return state_;
}
