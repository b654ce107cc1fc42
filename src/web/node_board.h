// The nodes as the page's clients see them, shared between the exporter's
// thread, which updates it after every pass of the follow core, and the
// listener's threads, which answer /api/nodes and /events from it. Both
// large texts are built once per change and second and shared by the clients. A client
// joining /events gets a snapshot and then every change after it: the two are
// taken under one lock, so no change falls between them.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "feed/follow.h"
#include "web/event_fanout.h"
#include "web/shared_text.h"

// How far one client of /events may fall behind before it is dropped: many
// passes' worth of changes, far more than a page that keeps reading lags.
inline constexpr std::size_t kEventClientLimitBytes = 1024 * 1024;

class NodeBoard {
  public:
    explicit NodeBoard(std::size_t clientLimitBytes = kEventClientLimitBytes)
        : fanout_(clientLimitBytes), clientLimitBytes_(clientLimitBytes) {}

    // After a pass: takes the records of the nodes that changed, forgets the
    // removed ones, and sends the changes (and a new or cleared problem) to
    // every client. Gives the number of clients dropped for falling behind.
    std::uint64_t Update(const FollowState& state, const FollowPass& pass);

    // /api/nodes: one JSON array of every node known, ages as of now; one
    // buffer shared by every client that asks within the same second.
    std::shared_ptr<const std::string> NodesJson();

    // /events: a stream starting with the snapshot event. The snapshot is
    // shared with every client that joined since it was built, for as long as
    // one of them still holds it and the events published since (which a
    // joining client gets after it) stay under half a client's limit: a
    // hundred clients that never read hold one snapshot, not a hundred. Its
    // ages are those of when it was built; a "snapshot_age" event before it
    // says by how many seconds, when it is older than the second of joining.
    std::shared_ptr<EventStream> Join();

    // Frees the texts of /api/nodes and the snapshot of /events when no client
    // holds them and their second is over, as the next client would have them
    // built anew anyway. True when one was freed.
    bool ReleaseUnread();
    // Whether either is kept with no client holding it.
    bool KeepsUnread() const;

    // At shutdown: every stream ends.
    void Close() { fanout_.CloseAll(); }

    std::size_t ClientCount() const { return fanout_.ClientCount(); }

  private:
    struct Entry {
        NodeRecord record{};
        std::string observedAt;
        std::optional<std::int64_t> updatedEpoch;
    };
    // The array of all nodes, with ages as of nowEpoch, after before.
    std::string NodesArray(std::int64_t nowEpoch, std::string_view before = {}) const;
    // Sends event to every client, and keeps it for those that join on the
    // snapshot of the moment. Under the lock.
    void Publish(std::string event);
    // The snapshot is built anew at the next join. Under the lock.
    void ForgetSnapshot();

    mutable std::mutex mutex_;
    std::vector<std::optional<Entry>> nodes_;  // node k at index k - 1
    std::string problem_;                      // what the last pass said was wrong
    // The followed state's --hung-after, by which the nodes' classes are judged.
    unsigned hungAfterMinutes_ = kDefaultHungAfterMinutes;
    EventFanout fanout_;
    std::uint64_t version_ = 0;  // one more at every change of the nodes or the problem
    SharedText nodesText_{true};
    // What a client joining /events starts with: the snapshot (and the
    // problem of that moment), the second it was built, and every event
    // published since, which a client joining on it gets after it.
    SharedEvent snapshot_;
    std::int64_t snapshotSecond_ = 0;
    std::vector<SharedEvent> sinceSnapshot_;
    std::size_t sinceSnapshotBytes_ = 0;
    std::size_t clientLimitBytes_;
};
