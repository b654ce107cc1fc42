// A node that takes its lock, writes half its record, gives the CPU away,
// writes the rest, lets go and gives the CPU away again, for ever: against a
// reader on the same CPU it finishes its write at random points of the
// reader's read. Every record it writes carries the simulator's stamp, so a
// record taken half old and half new fails the stamp check.
#pragma once

#include <sys/types.h>

#include <string>

// How the writer lets the reader in: by giving the CPU away, or by sleeping,
// so that it wakes, takes the CPU back and finishes at a random point of
// the reader's read.
enum class HalfWriterPause { Yield, Sleep };

// Rewrites node 1 of the usernet file at path (nodeCount nodes) until it is
// killed; exits 2 to 4 when it cannot open, lock or write.
[[noreturn]] void RunHalfWriter(const std::string& path, unsigned nodeCount,
                                HalfWriterPause pause = HalfWriterPause::Yield);

// The half-writer in a child on the caller's CPU, with the caller held to
// that CPU (and every child it starts from then on) until the object ends.
class HalfWriterOnOneCpu {
  public:
    HalfWriterOnOneCpu(const std::string& path, unsigned nodeCount,
                       HalfWriterPause pause = HalfWriterPause::Yield);
    ~HalfWriterOnOneCpu();
    HalfWriterOnOneCpu(const HalfWriterOnOneCpu&) = delete;
    HalfWriterOnOneCpu& operator=(const HalfWriterOnOneCpu&) = delete;

    bool running() const { return pid_ > 0; }
    // Ends the writer with SIGTERM; true when it was still running then.
    bool Stop();

  private:
    pid_t pid_ = -1;
    bool pinned_ = false;
    alignas(8) unsigned char all_[128]{};  // the caller's CPU set before
};
