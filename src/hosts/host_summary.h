// A host's summary as its exporter sends it (/api/summary, the summary
// stream, its MQTT topic), read back by the hub. Anything not of that form is
// refused with a reason: the text comes from the network.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "usernet/display_class.h"

struct SummaryNode {
    unsigned node = 0;
    std::string statusText, name, city;  // as the exporter wrote them (UTF-8)
    std::int64_t since = 0;              // Unix time
};

struct HostSummary {
    std::string host;
    unsigned nodes = 0;
    std::array<unsigned, kDisplayClassCount> classes{};  // by DisplayClass
    std::vector<SummaryNode> paging, dropPending, probablyHung;
    bool readable = true;
    std::string problem;  // when not readable
    std::int64_t lastPass = 0;

    unsigned Count(DisplayClass c) const { return classes[static_cast<std::size_t>(c)]; }
    // Nodes with a caller on the line, in any class that has one.
    unsigned Callers() const;
};

// Parses one summary; false with what is wrong in error.
bool ParseHostSummary(std::string_view json, HostSummary& summary, std::string& error);
