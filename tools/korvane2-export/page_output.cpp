/*
 * Binds the page options to one settings struct, checks them, and hands a copy to PageCommands at
 * the start. From then on each pass goes through tracker_, which yields the page events that
 * commands_ acts on. Start must come before AfterPass, which uses commands_ unchecked.
 */
#include "page_output.h"

#include "export_log.h"
#include "history/follow_sights.h"

void PageOutput::AddOptions(CLI::App& app) {
    app.add_option("--on-page", settings_.onPage,
                   "Run PROGRAM (a path, no shell) when a node starts paging; the page is in "
                   "KORVANE2_* variables")
        ->type_name("PROGRAM");
    app.add_option("--on-page-end", settings_.onPageEnd,
                   "Run PROGRAM when a page ends, with KORVANE2_PAGE_OUTCOME")
        ->type_name("PROGRAM");
    atStartOption_ = app.add_flag("--on-page-at-start", settings_.atStart,
                                  "Run --on-page also for nodes already paging at the start");
    // The limit becomes int milliseconds when a run is watched: at most 3600 * 1000 = 3,600,000,
    // which fits.
    timeoutOption_ = app.add_option("--on-page-timeout", settings_.timeLimit,
                                    "Seconds a run of --on-page or --on-page-end may take (30)")
                         ->type_name("SECONDS")
                         ->check(CLI::Range(1u, 3600u));
    // At least 1: with 0, working_ >= mostRuns would hold from the start and no worker would ever
    // be made.
    mostRunsOption_ =
        app.add_option("--on-page-max-runs", settings_.mostRuns,
                       "Runs of --on-page and --on-page-end going at once (4); the rest wait "
                       "their turn")
            ->type_name("N")
            ->check(CLI::Range(1u, 256u));
}

void PageOutput::CheckOptions() const {
    for (const auto& [name, program] : {std::pair{"--on-page", settings_.onPage},
                                        std::pair{"--on-page-end", settings_.onPageEnd}}) {
        if (program.empty()) continue;
        if (const std::string why = PageCommands::CheckProgram(program); !why.empty()) {
            throw CLI::ValidationError(name, why);
        }
    }
    // Counts uses, not values: "--on-page-timeout 30" equals the default, yet still needs a
    // program.
    if (!Wanted() && (atStartOption_->count() > 0 || timeoutOption_->count() > 0 ||
                      mostRunsOption_->count() > 0)) {
        throw CLI::ValidationError("--on-page-*", "only with --on-page or --on-page-end");
    }
}

ExportResult PageOutput::Start() {
    commands_ = std::make_unique<PageCommands>(settings_, ExportLog);
    return std::nullopt;
}

ExportResult PageOutput::AfterPass(const ExportPass& pass) {
    // The programs run on threads of PageCommands, so the pass does not wait for them to end.
    commands_->Take(ObservePass(tracker_, pass.state, pass.pass, pass.epochSeconds));
    return std::nullopt;
}

void PageOutput::Stop() {
    if (commands_) commands_->Stop();
}
