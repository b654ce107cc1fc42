/*
 * Builds one JSON object from a board of hosts: a row for each in the order of board.Sorted(),
 * with the time and the number of pages beside them. Some fields are added to a row only where its
 * state has them, so a reader must expect them to be absent.
 */
#include "web/hosts_json.h"

#include <nlohmann/json.hpp>

namespace {

nlohmann::json NodesJson(const std::vector<SummaryNode>& nodes) {
    nlohmann::json list = nlohmann::json::array();
    for (const SummaryNode& node : nodes) {
        list.push_back({{"node", node.node},
                        {"status_text", node.statusText},
                        {"name", node.name},
                        {"city", node.city},
                        {"since", node.since}});
    }
    return list;
}

// The first host of that name gives the link, with a slash ensured at its end; a name not found or
// an empty url gives "".
std::string LinkOf(const std::string& name, const std::vector<ExporterHost>& hosts) {
    for (const ExporterHost& host : hosts) {
        if (host.name != name) continue;
        // The hosts file keeps logins out of its URLs; the page goes there
        // and asks for its own login.
        return host.url.empty() || host.url.back() == '/' ? host.url : host.url + "/";
    }
    return "";
}

}  // namespace

std::string HostsJson(const HostBoard& board, const std::vector<ExporterHost>& hosts,
                      std::int64_t now) {
    nlohmann::json rows = nlohmann::json::array();
    for (const HostRow* row : board.Sorted()) {
        nlohmann::json item = {{"name", row->name},
                               {"live", row->live},
                               {"needs_sysop", row->NeedsTheSysop()},
                               {"look", std::string(DisplayClassName(row->Look()))},
                               {"link", LinkOf(row->name, hosts)}};
        if (!row->live) {
            item["down_since"] = row->downSince;
            item["down_why"] = row->downWhy;
        }
        // Asked apart from live: a host that is down but has a summary still gives its counts.
        if (const auto& summary = row->summary) {
            item["nodes"] = summary->nodes;
            item["callers"] = summary->Callers();
            item["paging"] = row->Paging();
            item["drop_pending"] = row->DropPending();
            item["probably_hung"] = row->ProbablyHung();
            item["summary_at"] = row->summaryAt;
            item["readable"] = summary->readable;
            if (!summary->readable) item["problem"] = summary->problem;
            item["paging_nodes"] = NodesJson(summary->paging);
        }
        rows.push_back(std::move(item));
    }
    const nlohmann::json json = {
        {"now", now}, {"pages", board.PagesEverywhere()}, {"hosts", std::move(rows)}};
    // All on one line, with bytes that are not valid UTF-8 replaced, where the default handler
    // would throw.
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}
