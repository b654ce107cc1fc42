// The hub page's view of many hosts as JSON (/api/hosts, /events?hosts): the
// rows in the host list's order with their state, counts and look, the pages
// across them, and a link to each host's own page. Only names, states, counts
// and the hosts' base addresses: never a login, which stays in the hub.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/host_board.h"
#include "hosts/hosts_file.h"

// board as JSON at now (Unix time, for the page's ages); each host's link is
// its url from hosts, with "/".
std::string HostsJson(const HostBoard& board, const std::vector<ExporterHost>& hosts,
                      std::int64_t now);
