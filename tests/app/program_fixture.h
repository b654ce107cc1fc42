// Runs the real program (start-up, window procedures, dialogs) on the headless
// screen, in a fresh folder of its own, with a script of steps that run each
// time the program would wait for input.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/settings_record.h"
#include "platform/win/headless/headless_display.h"
#include "support/temp_dir.h"
#include "usernet/node_record.h"

class ProgramTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The screen the next run uses.
    win::HeadlessDisplay& Screen(int cols, int rows);

    // A usernet file "usernet.dat" of nodeCount nodes; records beyond those given are blank.
    std::string MakeUsernet(unsigned nodeCount, const std::vector<NodeRecord>& records = {});
    // korvane2.ini naming path, as a previous run would have left it.
    void MakeSettings(const std::string& usernetPath, LONG interval = 1000, LONG priority = 0,
                      SWP placement = {0, 200, 600, 100, 16, 0, 0, 0, 0});

    SettingsRecord StoredSettings() const;
    NodeRecord StoredRecord(unsigned k) const;
    std::string File(const std::string& name) const { return dir_.File(name); }

    // Runs the program to its end; its exit status.
    int Run();

    // Steps that read as the sysop's actions.
    void Key(win::Key key, bool alt = false);
    void Type(const std::string& text);
    void Wait(std::int64_t ms);
    void Step(win::HeadlessDisplay::Step step);
    // Polls made within the next ms of the test clock, counted by the cursor.
    void CountPolls(std::int64_t ms, unsigned* polls);
    // Clicks the first place on screen showing text.
    void ClickOn(const std::string& text);
    // Dismisses the message box that is showing, checking its text first.
    void ExpectBox(const std::string& firstLine);
    // Answers Yes (Y) to the question that is showing, checking its text first.
    void AnswerYes(const std::string& question);

    win::HeadlessDisplay* screen_ = nullptr;

  private:
    TempDir dir_;
    std::optional<CurrentDirGuard> cwd_;
    unsigned nodeCount_ = 0;
};

// The frame position the window system reports.
SWP FramePosition();

// Node k's line as the program's list holds it now.
std::string ListLineOf(unsigned k);
