// korvane2-status: prints the status lines of a usernet file once, exactly as
// the monitor's list shows them.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "app/version.h"
#include "status_report.h"

int main(int argc, char** argv) {
    CLI::App app{"Prints every node's status line of a BBS usernet file, as korvane2 shows it.",
                 "korvane2-status"};
    app.set_version_flag("--version", "korvane2-status " KORVANE_VERSION);
    bool json = false;
    std::optional<unsigned> node;
    std::string path;
    app.add_flag("--json", json, "Print one JSON array of objects instead of lines");
    app.add_option("--node", node, "Print node K only")->type_name("K");
    app.add_option("FILE", path, "The usernet file")->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::cerr << "korvane2-status: " << e.what() << "\n\n" << app.help();
        return kExitUsage;
    }

    StatusReport report;
    std::string error;
    const int rc = ReadStatusReport(path, node, report, error);
    if (rc == kExitOk || !report.nodes.empty() || report.missing > 0) {
        const std::string out = json ? FormatJson(report) : FormatLines(report);
        std::fwrite(out.data(), 1, out.size(), stdout);
        std::fflush(stdout);
    }
    if (!error.empty()) std::cerr << "korvane2-status: " << error << '\n';
    return rc;
}
