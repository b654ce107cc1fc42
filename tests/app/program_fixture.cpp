/*
 * Builds the files a run needs, queues the test's steps on the headless screen, then starts the
 * program, which plays those steps as it waits for input. Key, Type, Wait, Step and the helpers
 * built on them only queue work, so nothing they ask for has happened until Run. Screen has to
 * come before them because it sets screen_, and MakeUsernet before StoredRecord because it sets
 * nodeCount_.
 */
#include "program_fixture.h"

#include <ctime>
#include <memory>

#include "app/app_state.h"
#include "platform/dos/doscalls.h"
#include "platform/win/win.h"
#include "settings/settings_file.h"
#include "shell/startup.h"
#include "support/file_bytes.h"
#include "support/usernet_file.h"

void ProgramTest::SetUp() {
    cwd_.emplace(dir_.path());
    // g_app is global, so without this reset a filter, sort or selection would carry over from the
    // run before.
    g_app = AppState{};
    // 12:34:56 local time, so stamps are known.
    std::tm tm{};
    // Years count from 1900 and months from 0, so 126 and 11 give December 2026.
    tm.tm_year = 126;
    tm.tm_mon = 11;
    tm.tm_mday = 21;
    tm.tm_hour = 12;
    tm.tm_min = 34;
    tm.tm_sec = 56;
    tm.tm_isdst = -1;
    DosSetClockForTesting(std::mktime(&tm));
}

void ProgramTest::TearDown() {
    // dir_ outlives this call: a test that calls TearDown and then SetUp keeps its folder and the
    // files in it.
    DosSetClockForTesting(std::nullopt);
    cwd_.reset();
}

win::HeadlessDisplay& ProgramTest::Screen(int cols, int rows) {
    screen_ = &win::UseHeadlessDisplay(cols, rows);
    return *screen_;
}

std::string ProgramTest::MakeUsernet(unsigned nodeCount, const std::vector<NodeRecord>& records) {
    std::vector<NodeRecord> all = records;
    while (all.size() < nodeCount) all.push_back(MakeRecord(' ', "", "", "", ""));
    nodeCount_ = nodeCount;
    const std::string path = dir_.File("usernet.dat");
    WriteBytes(path, UsernetImage(152, nodeCount, all));
    return path;
}

void ProgramTest::MakeSettings(const std::string& usernetPath, LONG interval, LONG priority,
                               SWP placement) {
    SettingsRecord record{};
    // The record starts zeroed and the last byte is left alone, so the path stays NUL-terminated;
    // a longer one is cut.
    usernetPath.copy(record.usernetPath, sizeof record.usernetPath - 1);
    record.interval = interval;
    record.priority = priority;
    record.placement = placement;
    const SettingsImage image = EncodeSettings(record);
    WriteBytes(dir_.File(kSettingsFileName), {image.begin(), image.end()});
}

SettingsRecord ProgramTest::StoredSettings() const {
    const std::vector<unsigned char> bytes = ReadBytes(dir_.File(kSettingsFileName));
    SettingsImage image{};
    EXPECT_EQ(bytes.size(), image.size());
    // A file of the wrong size fails the check above but does not stop the function, so the copy
    // is held to the shorter length.
    std::copy_n(bytes.begin(), std::min(bytes.size(), image.size()), image.begin());
    return DecodeSettings(image);
}

NodeRecord ProgramTest::StoredRecord(unsigned k) const {
    const std::vector<unsigned char> bytes = ReadBytes(dir_.File("usernet.dat"));
    RecordImage image{};
    // The offset depends on the node count as well as on k, which counts from 1.
    const std::uint64_t offset = RecordOffset(nodeCount_, k);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), kRecordSize, image.begin());
    return DecodeNodeRecord(image);
}

int ProgramTest::Run() {
    return RunKorvane();
}

void ProgramTest::Key(win::Key key, bool alt) {
    screen_->Then([key, alt](win::HeadlessDisplay& d) { d.PressKey(key, alt); });
}

void ProgramTest::Type(const std::string& text) {
    screen_->Then([text](win::HeadlessDisplay& d) { d.TypeText(text); });
}

void ProgramTest::Wait(std::int64_t ms) {
    screen_->ThenWait(ms);
}

void ProgramTest::Step(win::HeadlessDisplay::Step step) {
    screen_->Then(std::move(step));
}

void ProgramTest::CountPolls(std::int64_t ms, unsigned* polls) {
    // The steps run after this function has returned, so the starting cursor lives on the heap,
    // and polls must stay valid until Run ends.
    auto start = std::make_shared<unsigned>(0);
    Step([start](win::HeadlessDisplay&) { *start = g_app.pollCursor; });
    Wait(ms);
    Step([start, polls](win::HeadlessDisplay&) { *polls = g_app.pollCursor - *start; });
}

void ProgramTest::ClickOn(const std::string& text) {
    Step([text](win::HeadlessDisplay& d) {
        int row = 0, col = 0;
        // A failed ASSERT leaves only this step: the click is skipped and the script goes on.
        ASSERT_TRUE(d.Find(text, &row, &col)) << "not on screen: " << text << "\n" << d.Text();
        d.Click(row, col);
    });
}

void ProgramTest::ExpectBox(const std::string& firstLine) {
    screen_->Then([firstLine](win::HeadlessDisplay& d) {
        EXPECT_TRUE(d.Shows(firstLine)) << "no box saying: " << firstLine << "\n" << d.Text();
        d.PressKey(win::Key::Enter);
    });
}

void ProgramTest::AnswerYes(const std::string& question) {
    screen_->Then([question](win::HeadlessDisplay& d) {
        EXPECT_TRUE(d.Shows(question)) << "no question: " << question << "\n" << d.Text();
        d.TypeChar(U'y');
    });
}

SWP FramePosition() {
    SWP swp{};
    WinQueryWindowPos(g_app.hwndFrame, &swp);
    return swp;
}

std::string ListLineOf(unsigned k) {
    char text[256] = {};
    // List items count from 0, so node 1 is item 0.
    WinSendMsg(g_app.hwndList, LM_QUERYITEMTEXT,
               MPFROM2SHORT(static_cast<USHORT>(k - 1), sizeof text), MPFROMP(text));
    return text;
}
