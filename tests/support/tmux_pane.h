// The tmux driver of the C++ tests (the shell tests have tmux.sh): one pane of
// a private tmux server at a fixed size, typed at with send-keys and read with
// capture-pane. The server
// accepts clipboard writes from the pane (set-clipboard on), so a test can see
// whether anything reached it.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

class TmuxPane {
  public:
    // Runs command (through sh) in dir at cols x rows; the pane stays when it ends.
    TmuxPane(int cols, int rows, const std::filesystem::path& dir, const std::string& command);
    ~TmuxPane();
    TmuxPane(const TmuxPane&) = delete;
    TmuxPane& operator=(const TmuxPane&) = delete;

    static bool Available();

    std::string Screen() const;
    std::vector<std::string> Rows() const;
    bool Shows(const std::string& text) const;
    // Poll the screen every 50 ms until the condition holds or seconds pass.
    bool WaitUntil(const std::function<bool(const std::string& screen)>& condition,
                   double seconds) const;
    bool WaitFor(const std::string& text, double seconds = 10) const;
    bool WaitGone(const std::string& text, double seconds = 10) const;

    // tmux key names ("Enter", "F3", "M-s", "Down").
    void Keys(const std::vector<std::string>& keys) const;
    // Text typed as it is.
    void Type(const std::string& text) const;
    // A left click at a zero-based cell, as an SGR mouse report.
    void Click(int col, int row) const;
    void Resize(int cols, int rows) const;

    std::string Title() const;
    // Paste buffers, one line each; clipboard writes from the pane land here.
    std::string Buffers() const;

    // Any tmux command on this server; its standard output.
    std::string Tmux(std::vector<std::string> args) const;

  private:
    std::string socket_;
    std::string target_ = "k";
};

// Row (zero-based) of the first screen row holding text, or -1.
int RowOf(const std::string& screen, const std::string& text);
// Column, in characters, of text in that row, or -1.
int ColumnOf(const std::string& screen, const std::string& text);
