// Questions that cannot be answered by accident: No is the default, keys and
// pastes that came before a question never answer it, a paste is text only
// in an entry field, a caller who changed is asked about again; and a screen
// that may not write says so at once.
#include <fstream>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "platform/dos/doscalls.h"
#include "platform/win/win.h"
#include "program_fixture.h"
#include "support/file_bytes.h"
#include "support/usernet_file.h"
#include "usernet/node_record.h"

using win::Key;

namespace {

constexpr unsigned kNodes = 3;

class QuestionSafetyTest : public ProgramTest {
  protected:
    // Node 2 has JOHN SMITH on a call, and is selected.
    void StartOnNode2() {
        Screen(80, 25);
        path_ = MakeUsernet(kNodes, {MakeRecord(' ', "", "", "", ""),
                                     MakeRecord('D', "JOHN SMITH", "DENVER CO", "Door", "")});
        MakeSettings(path_, 100);
        Wait(100 * (kNodes + 1));
        ClickOn("Node 2:");
        Step([this](win::HeadlessDisplay&) { before_ = Records(); });
    }
    std::vector<unsigned char> Records() const {
        const std::vector<unsigned char> bytes = ReadBytes(path_);
        return {bytes.begin(), bytes.begin() + static_cast<long>(RecordOffset(kNodes, 4))};
    }
    void ExpectNothingWritten(const std::string& what) {
        Step([this, what](win::HeadlessDisplay& d) {
            EXPECT_EQ(Records(), before_) << what << "\n" << d.Text();
        });
    }
    void Quit() {
        Step([](win::HeadlessDisplay& d) { d.PressKey(Key::F3); });
        EXPECT_EQ(Run(), 0);
    }
    std::string path_;
    std::vector<unsigned char> before_;
};

// Enter on any action's question, or undo's, is No: nothing is written.
TEST_F(QuestionSafetyTest, EnterOnTheQuestionIsNo) {
    for (const char* key : {"x", "w", "o", "r", "u"}) {
        StartOnNode2();
        if (*key == 'u') {  // something to undo first
            Type("r");
            AnswerYes("Recycle node 2 (JOHN SMITH)?");
            Step([this](win::HeadlessDisplay&) { before_ = Records(); });
        }
        Type(key);
        Step([key](win::HeadlessDisplay& d) {
            EXPECT_TRUE(d.Shows("?")) << key << "\n" << d.Text();
            EXPECT_TRUE(d.Shows("[No]") || d.Shows("No")) << d.Text();
            d.PressKey(Key::Enter);
        });
        Step([key](win::HeadlessDisplay& d) {
            EXPECT_FALSE(d.Shows("Korvane/2 v1.12 ") && d.Shows("?")) << key;
        });
        ExpectNothingWritten(key);
        Quit();
        TearDown();
        SetUp();
    }
}

// Keys typed with the action's key, before its question is on the screen,
// never answer it: the question waits for a key typed after it showed.
TEST_F(QuestionSafetyTest, KeysTypedBeforeTheQuestionDoNotAnswerIt) {
    for (const char* typed : {"xy", "x\r", "o y", "Ry"}) {
        StartOnNode2();
        Type(typed);
        Step([typed](win::HeadlessDisplay& d) {
            EXPECT_TRUE(d.Shows("node 2 (JOHN SMITH)")) << typed << "\n" << d.Text();
            d.PressKey(Key::Escape);
        });
        ExpectNothingWritten(typed);
        Quit();
        TearDown();
        SetUp();
    }
}

// A paste in the main window is no keys at all; in an entry field it is text,
// its line breaks dropped, so a paste never presses OK.
TEST_F(QuestionSafetyTest, APasteIsTextOnlyInAField) {
    StartOnNode2();
    Step([](win::HeadlessDisplay& d) { d.Paste("proxy"); });
    Step([](win::HeadlessDisplay& d) {
        EXPECT_FALSE(d.Shows("?")) << d.Text();  // no question
        EXPECT_FALSE(d.Shows("filter:")) << d.Text();
        EXPECT_EQ(LONGFROMMR(WinSendMsg(g_app.hwndList, LM_QUERYVIEWCOUNT, 0, 0)), 3);
    });
    ExpectNothingWritten("a paste in the main window");
    Type("m");
    Step([](win::HeadlessDisplay& d) { d.Paste("back in five\rx"); });
    Step([](win::HeadlessDisplay& d) {
        EXPECT_TRUE(d.Shows("Message to node 2 (JOHN SMITH):")) << d.Text();
        EXPECT_TRUE(d.Shows("back in fivex")) << d.Text();
        d.PressKey(Key::Escape);
    });
    ExpectNothingWritten("a paste in the message field");
    Type("/");
    Step([](win::HeadlessDisplay& d) { d.Paste("john"); });
    Step([](win::HeadlessDisplay& d) {
        EXPECT_TRUE(d.Shows("find: 1 match")) << d.Text();
        d.PressKey(Key::Escape);
    });
    Quit();
}

// The caller is read again under the lock at Yes: another caller on the node
// by then gets a question of their own, and only its Yes writes.
TEST_F(QuestionSafetyTest, ANewCallerIsAskedAboutAgain) {
    StartOnNode2();
    Type("x");
    Step([this](win::HeadlessDisplay& d) {
        EXPECT_TRUE(d.Shows("Drop node 2 (JOHN SMITH) to DOS now?")) << d.Text();
        const RecordImage image = EncodeNodeRecord(MakeRecord('D', "ANN LEE", "OSLO", "Door", ""));
        std::fstream file(path_, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(RecordOffset(kNodes, 2)));
        file.write(reinterpret_cast<const char*>(image.data()), image.size());
        file.close();
        before_ = Records();
        d.TypeChar(U'y');
    });
    Step([](win::HeadlessDisplay& d) {
        EXPECT_TRUE(d.Shows("Drop node 2 (ANN LEE) to DOS now?")) << d.Text();
    });
    ExpectNothingWritten("the first Yes");
    AnswerYes("Drop node 2 (ANN LEE) to DOS now?");
    Step([this](win::HeadlessDisplay&) {
        EXPECT_EQ(StoredRecord(2).status, 'X');
        EXPECT_EQ(FieldText(StoredRecord(2).name, 26), "ANN LEE");
    });
    Quit();
}

// --read-only: our line says watch only from the start, and each action says
// so at once, without a question; nothing is written.
TEST_F(QuestionSafetyTest, ReadOnlySaysWatchOnlyAtOnce) {
    g_app.readOnlyAsked = true;
    DosSetUsernetReadingOnly(true);
    StartOnNode2();
    Step([](win::HeadlessDisplay& d) {
        EXPECT_TRUE(d.Shows("watch only (--read-only): nothing is written")) << d.Text();
        EXPECT_TRUE(g_app.usernetReadOnly);
    });
    for (const char* key : {"x", "w", "o", "r", "m", "u"}) {
        Type(key);
        ExpectBox("Watch only: this screen was started with --read-only,");
    }
    // The actions are greyed in the Options menu: Down from About skips all
    // six, round to Settings.
    Step([](win::HeadlessDisplay& d) {
        d.TypeChar(U'o', true);
        for (int i = 0; i < 4; ++i) d.PressKey(Key::Down);
        d.PressKey(Key::Enter);
    });
    Step([](win::HeadlessDisplay& d) {
        EXPECT_TRUE(d.Shows("Korvane/2 Settings")) << d.Text();
        d.PressKey(Key::Escape);
    });
    Key(Key::Enter);  // Node Edit: its OK says it cannot write, as before
    Step([](win::HeadlessDisplay& d) {
        EXPECT_TRUE(d.Shows("Korvane/2 Node Edit")) << d.Text();
        d.PressKey(Key::Enter);
    });
    ExpectBox("Unable to gain write access");
    Key(Key::Escape);
    ExpectNothingWritten("watch only");
    Quit();
    DosSetUsernetReadingOnly(false);
}

// A file this user may only read says so in our line.
TEST_F(QuestionSafetyTest, AReadOnlyFileIsShownAsWatchOnly) {
    StartOnNode2();
    Step([](win::HeadlessDisplay& d) {
        EXPECT_FALSE(d.Shows("watch only")) << d.Text();
        g_app.usernetReadOnly = true;  // as a user without write permission opens it
    });
    Wait(100);
    Step([](win::HeadlessDisplay& d) {
        EXPECT_TRUE(d.Shows("watch only: the usernet file is read-only to you")) << d.Text();
        d.TypeChar(U'x');
    });
    ExpectBox("Watch only: the usernet file is read-only to you,");
    ExpectNothingWritten("watch only");
    Quit();
}

}  // namespace
