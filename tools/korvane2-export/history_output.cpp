#include "history_output.h"

#include "history/follow_sights.h"

HistoryOutput::HistoryOutput(std::string path, unsigned keepDays, Log log)
    : path_(std::move(path)), keepDays_(keepDays), log_(std::move(log)) {}

bool HistoryOutput::Start(std::string& error) {
    store_ = HistoryStore::Open(path_, keepDays_, error);
    if (!store_) return false;
    std::vector<LeftOpen> left = store_->LeftOpenRows(error);
    if (!error.empty()) return false;
    tracker_.Resume(std::move(left));
    return true;
}

void HistoryOutput::AfterPass(const FollowState& state, const FollowPass& pass, std::int64_t t) {
    lastPass_ = t;
    std::vector<HistoryEvent> events = ObservePass(tracker_, state, pass, t);
    std::string error;
    if (store_->Write(t, std::move(events), tracker_.AnythingOpen(), error)) {
        if (!failing_.empty()) log_("--history " + path_ + ": written again");
        failing_.clear();
    } else if (error != failing_) {
        // Nothing is lost: the events wait for the next pass's write.
        log_("--history " + error + " (kept, still trying)");
        failing_ = error;
    }
}

void HistoryOutput::Stop() {
    // What is open stays open, with its last-seen time: the next start takes
    // it up or ends it there.
    if (!store_) return;
    std::string error;
    if (store_->Pending() > 0 && !store_->Write(lastPass_, {}, false, error)) {
        log_("--history " + error + ": " + std::to_string(store_->Pending()) +
             " change(s) of the last passes could not be written");
    }
    store_.reset();
}
