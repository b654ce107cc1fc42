/*
 * Feeds each pass to a call tracker and writes the resulting events to an SQLite store. Start must
 * succeed before AfterPass, which uses store_ unchecked. A failed write does not end the exporter:
 * it is logged and the events are tried again, the last time in Stop.
 */
#include "history_output.h"

#include "export_log.h"
#include "history/follow_sights.h"

void HistoryOutput::AddOptions(CLI::App& app) {
    app.add_option("--history", path_, "Keep the calls, pages and down times in FILE (SQLite)")
        ->type_name("FILE");
    // Kept so that CheckOptions can tell a given --history-days from the default; the value alone
    // cannot, as someone may pass the default itself.
    keepDaysOption_ = app.add_option("--history-days", keepDays_, "Days the history keeps (90)")
                          ->type_name("DAYS")
                          ->check(CLI::Range(1u, 36'500u));
}

void HistoryOutput::CheckOptions() const {
    if (!path_ && keepDaysOption_ != nullptr && keepDaysOption_->count() > 0) {
        throw CLI::ValidationError("--history-days", "only with --history");
    }
}

ExportResult HistoryOutput::Start() {
    std::string error;
    store_ = HistoryStore::Open(*path_, keepDays_, error);
    if (!store_) return ExportFailure{kExitOutputFailed, "--history " + error};
    // Failure shows only in error, as an empty list may just mean that nothing was left open.
    std::vector<LeftOpen> left = store_->LeftOpenRows(error);
    if (!error.empty()) return ExportFailure{kExitOutputFailed, "--history " + error};
    tracker_.Resume(std::move(left));
    ExportLog("keeping the call history in " + *path_);
    return std::nullopt;
}

ExportResult HistoryOutput::AfterPass(const ExportPass& pass) {
    const std::int64_t t = pass.epochSeconds;
    lastPass_ = t;
    std::vector<HistoryEvent> events = ObservePass(tracker_, pass.state, pass.pass, t);
    std::string error;
    if (store_->Write(t, std::move(events), tracker_.AnythingOpen(), error)) {
        if (!failing_.empty()) ExportLog("--history " + *path_ + ": written again");
        failing_.clear();
    } else if (error != failing_) {
        // Nothing is lost: the events wait for the next pass's write.
        ExportLog("--history " + error + " (kept, still trying)");
        // Remembering the text keeps the log to one line per problem: three passes that fail alike
        // log once, and the next good write logs the recovery.
        failing_ = error;
    }
    return std::nullopt;
}

void HistoryOutput::Stop() {
    // What is open stays open, with its last sight: the next start takes it
    // up or ends it there.
    if (!store_) return;
    std::string error;
    // Brings no new events, only those that earlier writes left pending, under the last pass's
    // time.
    if (store_->Pending() > 0 && !store_->Write(lastPass_, {}, false, error)) {
        ExportLog("--history " + error + ": " + std::to_string(store_->Pending()) +
                  " change(s) of the last passes could not be written");
    }
    store_.reset();
}
