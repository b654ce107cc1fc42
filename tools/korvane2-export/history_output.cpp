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
    store_ = HistoryStore::OpenFile(*path_, keepDays_, error);
    if (!store_) return ExportFailure{kExitOutputFailed, "--history " + error};
    return TakeUp();
}

// Makes the database ready and takes up what the last run left open. While
// another process holds the write lock this waits, and the passes are kept
// to be told to the tracker once it can resume.
ExportResult HistoryOutput::TakeUp() {
    std::string error;
    std::vector<LeftOpen> left;
    switch (store_->Ready(left, error)) {
        case HistoryStep::Failed:
            return ExportFailure{kExitOutputFailed, "--history " + error};
        case HistoryStep::Busy:
            if (error != failing_) {
                ExportLog("--history " + error +
                          " (waiting for it; what the passes see meanwhile is kept)");
                failing_ = error;
            }
            return std::nullopt;
        case HistoryStep::Done:
            break;
    }
    tracker_.Resume(std::move(left));
    ready_ = true;
    failing_.clear();
    ExportLog("keeping the call history in " + *path_);
    return std::nullopt;
}

void HistoryOutput::Keep(const ExportPass& pass) {
    if (pass.pass.problem != FollowProblem::None) return;  // it tells nothing
    KeptPass kept{
        pass.epochSeconds, static_cast<unsigned>(pass.state.nodes.size()), {}, pass.pass.removed};
    for (unsigned k : pass.pass.changed) {
        if (FollowKnown(pass.state, k))
            kept.changed.emplace_back(k, pass.state.nodes[k - 1].record);
    }
    kept_.push_back(std::move(kept));
}

std::vector<HistoryEvent> HistoryOutput::ObserveKept() {
    std::vector<HistoryEvent> events;
    for (const KeptPass& kept : kept_) {
        std::vector<NodeSight> sights;
        sights.reserve(kept.changed.size());
        for (const auto& [k, record] : kept.changed) sights.push_back({k, &record});
        for (HistoryEvent& event : tracker_.Observe(kept.t, kept.nodeCount, sights, kept.removed)) {
            events.push_back(std::move(event));
        }
    }
    kept_.clear();
    return events;
}

// While a call is open its last sight moves on with every pass, and events a
// failed write kept wait for the next: both keep the passes at the interval,
// as does a database not yet ready.
bool HistoryOutput::WantsPass() const {
    return !ready_ || tracker_.AnythingOpen() || (store_ && store_->Pending() > 0);
}

ExportResult HistoryOutput::AfterPass(const ExportPass& pass) {
    const std::int64_t t = pass.epochSeconds;
    lastPass_ = t;
    std::vector<HistoryEvent> events;
    if (ready_) {
        events = ObservePass(tracker_, pass.state, pass.pass, t);
    } else {
        Keep(pass);
        if (ExportResult failed = TakeUp()) return failed;
        if (!ready_) return std::nullopt;
        events = ObserveKept();
    }
    Write(t, std::move(events));
    return std::nullopt;
}

void HistoryOutput::Write(std::int64_t t, std::vector<HistoryEvent> events) {
    std::string error;
    if (store_->Write(t, std::move(events), tracker_.AnythingOpen(), error)) {
        if (!failing_.empty()) ExportLog("--history " + *path_ + ": written again");
        failing_.clear();
    } else if (error != failing_) {
        // Nothing is lost: the events wait for the next pass's write.
        ExportLog("--history " + error + " (kept, still trying)");
        failing_ = error;
    }
}

void HistoryOutput::Stop() {
    // What is open stays open, with its last sight: the next start takes it
    // up or ends it there.
    if (!store_) return;
    if (!ready_ && !kept_.empty()) {
        // One more try: the lock may have gone since the last pass.
        if (TakeUp() || !ready_) {
            ExportLog("--history " + *path_ + ": what " + std::to_string(kept_.size()) +
                      " pass(es) saw could not be written: the database stayed locked");
            store_.reset();
            return;
        }
        std::string error;
        store_->Write(lastPass_, ObserveKept(), tracker_.AnythingOpen(), error);
    }
    std::string error;
    if (store_->Pending() > 0 && !store_->Write(lastPass_, {}, false, error)) {
        ExportLog("--history " + error + ": " + std::to_string(store_->Pending()) +
                  " change(s) of the last passes could not be written");
    }
    store_.reset();
}
