// The subcommands of usernet-sim. Each gives the process's exit status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct CreateOptions {
    std::string file;
    unsigned nodes = 0;
    unsigned version = 150;
};

struct SetOptions {
    std::string file;
    unsigned node = 0;
    std::optional<std::string> status;  // one byte, or 0xNN / a decimal value 0 to 255
    std::optional<std::string> name, city, operation, message;
    std::optional<unsigned> mail;
    std::optional<std::string> time;  // HH:MM:SS
    bool raw = false;                 // texts are code page 437 bytes already, stored as given
};

struct LockOptions {
    std::string file;
    unsigned node = 0;
    double seconds = 0;
    std::string halfName;  // set: write this name first, the rest only before letting go
};

struct RunOptions {
    std::string file;
    double rate = 5;     // updates per second, over all nodes
    double seconds = 0;  // 0: until SIGTERM or SIGINT
    std::optional<std::uint32_t> seed;
    std::vector<unsigned> nodes;  // the nodes to write; empty: all of them
    std::string log;              // where to write what it wrote, at its end; empty: nowhere
    unsigned pager = 0;           // the one node that pages the sysop, now and then; 0: any may
    bool shortTexts = false;      // short texts and no self-check stamp: a line fits 80 columns
};

struct CheckOptions {
    std::string file;
};

struct SettingsOptions {
    std::string file;
    std::string usernet;
    std::int32_t interval = 1000;
    std::int32_t priority = 5;
    // The frame's placement in pixels, as a previous run would have stored it.
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t cx = 0;
    std::int32_t cy = 0;
    bool maximized = false;  // the placement's flags say the frame was maximised
};

int RunCreate(const CreateOptions& options);
int RunSet(const SetOptions& options);
int RunLock(const LockOptions& options);
int RunRun(const RunOptions& options);
int RunCheck(const CheckOptions& options);
int RunSettings(const SettingsOptions& options);
