/*
 * Makes a test's files by running a simulator program to its end, so a failed run surfaces as an
 * exception before the test goes on.
 */
#include "program_files.h"

#include <stdexcept>

#include "support/child_process.h"

void RunSim(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {USERNET_SIM_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProcessResult result = RunProcess(argv);
    // A program that could not be started also lands here, as exit code 127 with nothing after the
    // prefix.
    if (result.exitCode != 0) throw std::runtime_error("usernet-sim: " + result.err);
}

void WriteSettingsFile(const std::string& dir, const std::string& usernet, int interval,
                       const Placement& placement) {
    RunSim({"settings", dir + "/korvane2.ini", "--usernet", usernet, "--interval",
            std::to_string(interval), "--priority", "0", "--x", std::to_string(placement.x), "--y",
            std::to_string(placement.y), "--cx", std::to_string(placement.cx), "--cy",
            std::to_string(placement.cy)});
}
