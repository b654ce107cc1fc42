// Change events of one file through inotify: writes to it, and a new file
// renamed or created under its name in its folder. Events cannot be had for
// writes made on another machine (a network share) or through a shared
// mapping, so a follower keeps a periodic look besides; Trusted() says
// whether the events can carry the follower between those looks.
#pragma once

#include <string>

class FileWatch {
  public:
    FileWatch() = default;
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;
    ~FileWatch();

    // Watches path and its folder. Without inotify, or on a filesystem that
    // is not local, fd() stays -1 and Trusted() false.
    void Start(const std::string& path);
    void Stop();

    // The descriptor to wait on (readable when events are waiting), or -1.
    int fd() const { return fd_; }
    // The file is on a local filesystem and watched: a write shows as an event.
    bool Trusted() const { return fd_ >= 0 && fileWatched_; }

    // Takes the events waiting, without blocking; true when any concerns the
    // file. Watches the file again when it was replaced or came back.
    bool Drain();
    // After a first event: takes the events that follow within a short
    // quiet time (a writer's burst of records), so the burst costs one pass.
    void Settle();
    // Watches the file again where it was not (it did not exist, or it was
    // replaced); cheap when it is watched.
    void Rewatch();

  private:
    int fd_ = -1;
    int fileWd_ = -1;
    int folderWd_ = -1;
    bool fileWatched_ = false;
    std::string path_;
    std::string name_;  // the file's name in its folder
};

// Whether a filesystem's type (statfs f_type) is one where writes can come
// from elsewhere than this machine's kernel.
bool NetworkFilesystem(long type);
