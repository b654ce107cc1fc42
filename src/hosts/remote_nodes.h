// One host's nodes as its exporter's /events stream gives them: a snapshot,
// then each node as it changes, nodes removed and the pass's problem. The
// records are rebuilt from the JSON so that a remote node's line is built by
// the same code as a local one's.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "usernet/display_class.h"
#include "usernet/node_record.h"

struct RemoteNode {
    NodeRecord record{};
    DisplayClass displayClass = DisplayClass::NotCurrent;
};

class RemoteNodes {
  public:
    // Applies one event; false with what is wrong in error when its data is
    // not of our exporter's form (the nodes are left as they were). Events
    // of other names are taken and ignored.
    bool Apply(std::string_view event, std::string_view data, std::string& error);

    // Node k from one node's JSON as the exporter publishes it to a broker;
    // false with why, the nodes as they were, when it is not of that form or
    // names another node.
    bool SetNode(unsigned k, std::string_view data, std::string& error);
    // Node k is gone (its retained message cleared).
    void Remove(unsigned k);
    // What the host's last pass said was wrong, or empty when nothing.
    void SetProblem(std::string problem) { problem_ = std::move(problem); }

    // By node number less one; empty where the host has no such node.
    const std::vector<std::optional<RemoteNode>>& Nodes() const { return nodes_; }
    // What the host's last pass said was wrong, or empty.
    const std::string& Problem() const { return problem_; }

  private:
    std::vector<std::optional<RemoteNode>> nodes_;
    std::string problem_;
};
