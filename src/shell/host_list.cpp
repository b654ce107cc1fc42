/*
 * Runs a window whose single list box shows either one line per host or, after Enter on a host,
 * that host's nodes. RunHostList starts the hub follower, creates the window and runs the message
 * loop; from then on the window procedure acts on descriptor, timer, list and key messages. Both
 * views share one HostListState, and s.remote being set is what says that nodes are shown. While
 * it is set the hub is still read for new pages, but the host lines are left alone until
 * CloseHostNodes rebuilds them.
 */
#include "shell/host_list.h"

#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "app/error.h"
#include "app/messages.h"
#include "app/product.h"
#include "dialogs/goto_node_dialog.h"
#include "hosts/broker_node_follower.h"
#include "hosts/hub_follower.h"
#include "hosts/remote_node_stream.h"
#include "platform/text/decimal.h"
#include "platform/win/win.h"
#include "resources/ids.h"
#include "resources/resources.h"
#include "shell/failure_box.h"
#include "shell/find_field.h"
#include "shell/host_line.h"
#include "shell/item_style.h"
#include "shell/node_actions.h"
#include "shell/node_match.h"
#include "shell/status_note.h"
#include "usernet/status_line.h"

namespace {

constexpr const char* kHostListClass = "Korvane2HostList";
constexpr ULONG kAgeTimer = 1;
constexpr ULONG kAgeTimerMs = 1000;
// WM_CONTROL tells the list's notices from the find field's by this id.
constexpr ULONG kListId = 0x2001;

struct HostListState {
    std::unique_ptr<HubFollower> hub;
    std::optional<HostBoard> board;
    std::vector<std::string> order;              // host names, as the lines stand
    // Kept apart from the board, which each Take replaces: the counts here are what the next board
    // is compared with.
    std::map<std::string, unsigned> pagingSeen;  // by host name
    std::size_t lines = 0;                       // lines in the list box
    // Filled once, from the exporters only; a broker's hosts are not in it and get their lines
    // from ShowBoard.
    std::vector<std::string> names;              // the hosts file's order
    std::string selected;                        // the selected host's name
    std::size_t nameWidth = 0;
    // The count the switch title shows now, so that an unchanged one is not set again.
    unsigned titleCount = 0;
    HWND list = NULLHANDLE;
    HostsFile hosts;
    // The loop watches one descriptor: an epoll set of the hub's and, while a
    // host's nodes are shown, that host's node stream's.
    int wakeSet = -1;
    std::unique_ptr<RemoteNodeSource> remote;  // while a host's nodes are shown
    std::string remoteHost;
    std::vector<DisplayClass> remoteClasses;  // by line, as shown
    std::vector<NodeRecord> remoteRecords;    // by line, as shown: what / searches
    std::string remoteState;                  // the title's tail for the host's nodes
    bool remoteLineIsNode = false;            // line i is node i + 1, no gaps
};

// One state for the process, since the window procedure is a plain function with no object of its
// own. It is made on first use and lasts until exit.
HostListState& State() {
    static HostListState state;
    return state;
}

std::int64_t Now() {
    return static_cast<std::int64_t>(std::time(nullptr));
}

// Three pages give "(3) " before the product title; none gives an empty title.
void ShowTitleCount(unsigned pages) {
    HostListState& s = State();
    if (pages == s.titleCount) return;
    s.titleCount = pages;
    const std::string title =
        pages > 0 ? "(" + FormatDecimal(static_cast<int>(pages)) + ") " + kProductTitle
                  : std::string();
    WinSetSwitchTitle(g_app.hwndFrame, title.c_str());
}

// Goes by name because a host's line number changes with the sorting. A name that has no line
// leaves the selection as it is.
void SelectHost(const std::string& name) {
    HostListState& s = State();
    const auto at = std::find(s.order.begin(), s.order.end(), name);
    if (at == s.order.end()) return;
    WinSendMsg(s.list, LM_SELECTITEM, MPFROMLONG(static_cast<LONG>(at - s.order.begin())),
               MPFROMLONG(TRUE));
}

// Every line anew from the board, in its order; the selected host stays
// selected wherever it moved to.
void ShowBoard() {
    HostListState& s = State();
    // The timer and the hub keep calling this while a host's nodes are shown; going on would write
    // host lines over the node lines.
    if (!s.board || s.remote) return;
    const std::vector<const HostRow*> sorted = s.board->Sorted();
    const std::int64_t now = Now();
    // Rebuilt in step with the lines, since LN_SELECT looks up the chosen line's host here by its
    // index.
    s.order.clear();
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        const HostRow& row = *sorted[i];
        s.order.push_back(row.name);
        // A broker's hosts come as their first messages do.
        s.nameWidth = std::max(s.nameWidth, row.name.size());
        // Lines are reused from pass to pass, and only a row past the last one adds a line. With 3
        // lines and 4 rows, row 3 is inserted and the others just get new text. This holds only
        // while s.lines matches what is in the box.
        if (i >= s.lines) {
            WinSendMsg(s.list, LM_INSERTITEM, MPFROMLONG(LIT_END), MPFROMP(row.name.c_str()));
            ++s.lines;
        }
        const std::string line = BuildHostLine(row, s.nameWidth, now);
        const LONG index = static_cast<LONG>(i);
        WinSendMsg(s.list, LM_SETITEMTEXT, MPFROMLONG(index), MPFROMP(line.c_str()));
        WinSendMsg(s.list, LM_SETITEMSTYLE, MPFROMLONG(index),
                   MPFROMLONG(static_cast<LONG>(ItemStyleOf(row.Look()))));
    }
    // The rows may have changed places, so the selection is put back by name.
    if (!s.selected.empty()) SelectHost(s.selected);
    WinInvalidateRect(s.list, nullptr, FALSE);
}

// A host whose count of pages rose has a new page: one bell for the lot.
void TakeBoard() {
    HostListState& s = State();
    s.board = s.hub->Take();
    bool newPage = false;
    for (const HostRow* row : s.board->Sorted()) {
        if (!row->Current()) continue;  // a down host's old pages stay as seen
        const unsigned paging = row->Paging();
        // A host not seen before starts at 0, so its first current summary rings if it has a page.
        // A fall lowers the mark as well: after 3, then 1, a count of 2 is a new page again.
        unsigned& seen = s.pagingSeen[row->name];
        if (paging > seen) newPage = true;
        seen = paging;
    }
    // Does nothing while a host's nodes are shown; the title's count and the bell below still
    // follow every host.
    ShowBoard();
    ShowTitleCount(s.board->PagesEverywhere());
    if (newPage) WinAlarm(HWND_DESKTOP, WA_WARNING);
}

void NextHostWithPage() {
    HostListState& s = State();
    if (!s.board) return;
    const std::optional<std::string> next = s.board->NextWithPage(s.selected);
    if (!next) return;  // nothing moves: a bell here would sound like a page
    // Set before the line is selected, so the next N searches on from this host.
    s.selected = *next;
    SelectHost(*next);
}

// WM_DESCRIPTOR does not tell which descriptor in the epoll set woke the window, so each is asked
// here. The zero timeout keeps the window from blocking, and a failed poll or a hang-up without
// data counts as not readable.
bool Readable(int fd) {
    pollfd one{fd, POLLIN, 0};
    return ::poll(&one, 1, 0) == 1 && (one.revents & POLLIN) != 0;
}

// Level-triggered, as EPOLLET is not set: the set stays ready as long as a descriptor in it has
// something unread. Removal ignores the event, so one call shape serves both ways.
void Watch(int fd, bool watch) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    epoll_ctl(State().wakeSet, watch ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, fd, &event);
}

void SetFrameTitle(const std::string& tail) {
    const std::string title = std::string(kProductTitle) + " - " + tail;
    WinSetWindowText(g_app.hwndFrame, title.c_str());
}

// The host's state, and while / searches its count of matches, which the
// local list shows in its menu bar: the host list has none.
void ShowRemoteTitle() {
    HostListState& s = State();
    const std::string note = NoteText();
    SetFrameTitle(note.empty() ? s.remoteState : s.remoteState + "  " + note);
}

// The bounds check matters between opening a host and its first nodes: the records are empty then,
// so no line matches.
bool RemoteLineHoldsText(unsigned index, std::string_view foldedText) {
    const std::vector<NodeRecord>& records = State().remoteRecords;
    return index < records.size() && RecordHoldsText(records[index], foldedText);
}

// The host's nodes as its exporter or its broker last gave them, each line as the local list
// builds it; all not current while the stream is down.
void ShowRemoteNodes() {
    HostListState& s = State();
    // One view serves the whole pass, so texts, classes and records all describe the same moment.
    const RemoteNodeView view = s.remote->Take();
    std::vector<std::string> lines;
    std::vector<DisplayClass> classes;
    std::vector<NodeRecord> records;
    const auto& nodes = view.nodes.Nodes();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (!nodes[i]) continue;
        lines.push_back(BuildStatusLine(static_cast<unsigned>(i + 1), nodes[i]->record));
        classes.push_back(view.live ? nodes[i]->displayClass : DisplayClass::NotCurrent);
        records.push_back(nodes[i]->record);
    }
    const LONG count = LONGFROMMR(WinSendMsg(s.list, LM_QUERYITEMCOUNT, 0, 0));
    // With the count unchanged the texts are replaced in place, which leaves the selection alone.
    // Otherwise the box is emptied and filled anew.
    if (count != static_cast<LONG>(lines.size())) {
        // Asked before the box is emptied, which loses it. It is put back by line, not by node,
        // and dropped when the list is now too short for it.
        const LONG selected =
            LONGFROMMR(WinSendMsg(s.list, LM_QUERYSELECTION, MPFROMLONG(LIT_FIRST), 0));
        WinSendMsg(s.list, LM_DELETEALL, 0, 0);
        for (const std::string& line : lines) {
            WinSendMsg(s.list, LM_INSERTITEM, MPFROMLONG(LIT_END), MPFROMP(line.c_str()));
        }
        if (selected >= 0 && selected < static_cast<LONG>(lines.size())) {
            WinSendMsg(s.list, LM_SELECTITEM, MPFROMLONG(selected), MPFROMLONG(TRUE));
        }
    } else {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            WinSendMsg(s.list, LM_SETITEMTEXT, MPFROMLONG(static_cast<LONG>(i)),
                       MPFROMP(lines[i].c_str()));
        }
    }
    // After both ways of filling, because new lines carry no style yet and old ones may have
    // changed class.
    for (std::size_t i = 0; i < classes.size(); ++i) {
        WinSendMsg(s.list, LM_SETITEMSTYLE, MPFROMLONG(static_cast<LONG>(i)),
                   MPFROMLONG(static_cast<LONG>(ItemStyleOf(classes[i]))));
    }
    s.remoteClasses = std::move(classes);
    s.remoteRecords = std::move(records);
    // Sizes are equal only if no node was skipped above: 2 lines for 3 nodes gives false, and
    // GoToRemoteNode then does nothing. Reads s.remoteClasses because classes has been moved from.
    s.remoteLineIsNode = s.remoteClasses.size() == nodes.size();
    std::string state = s.remoteHost + " (read-only)";
    // The reason for being down comes before a problem with the nodes; a stream that is down
    // without a reason falls through to the next test.
    if (!view.live && !view.downWhy.empty()) {
        state = s.remoteHost + ": down (" + view.downWhy + "), not current, read-only";
    } else if (!view.nodes.Problem().empty()) {
        state = s.remoteHost + ": " + PrintableText(view.nodes.Problem()) + " (read-only)";
    }
    s.remoteState = state;
    ShowRemoteTitle();
    WinInvalidateRect(s.list, nullptr, FALSE);
}

// The host's nodes from where its line comes from: its exporter's /events,
// or its node topics on its broker. Null with why in error.
std::unique_ptr<RemoteNodeSource> StartNodeSource(const std::string& name, std::string& error) {
    HostListState& s = State();
    // Exporters come first, so a host named both here and on a broker is read from its exporter.
    for (const ExporterHost& host : s.hosts.exporters) {
        if (host.name == name) return RemoteNodeStream::Start(host, error);
    }
    // The board's row holds the index of the broker the host came from, negative for none. It is
    // checked against the list before it is used as an index.
    const HostRow* row = s.board ? s.board->Find(name) : nullptr;
    if (row == nullptr || row->broker < 0 ||
        static_cast<std::size_t>(row->broker) >= s.hosts.brokers.size()) {
        error = name + " is not in the hosts file.";
        return nullptr;
    }
    return BrokerNodeFollower::Start(s.hosts.brokers[static_cast<std::size_t>(row->broker)], name,
                                     error);
}

void OpenHostNodes() {
    HostListState& s = State();
    if (s.selected.empty()) {
        ShowError("Select a host with the arrows first;\rEnter shows its nodes.");
        return;
    }
    std::string error;
    // On failure s.remote stays null, so the host list simply remains in view.
    s.remote = StartNodeSource(s.selected, error);
    if (!s.remote) {
        ShowError(error.c_str());
        return;
    }
    s.remoteHost = s.selected;
    // From here the source's descriptor wakes the window too; the emptied list is filled by
    // ShowRemoteNodes when it first becomes readable.
    Watch(s.remote->WakeFd(), true);
    WinSendMsg(s.list, LM_DELETEALL, 0, 0);
    // Cleared along with the lines, so that N and / cannot find nodes of the host shown before.
    s.remoteClasses.clear();
    s.remoteRecords.clear();
    // The local list's prompts (Go to Node, /) work over the host's lines.
    g_app.hwndList = s.list;
    // Numbers here start at 1, so 0 means that no line is selected.
    g_app.selectedNode = 0;
    s.remoteState = s.remoteHost + ": connecting (read-only)";
    ShowRemoteTitle();
}

// Back to the host list, the host still selected.
void CloseHostNodes() {
    HostListState& s = State();
    // Before the reset, since the descriptor is asked of the source that the reset destroys.
    Watch(s.remote->WakeFd(), false);
    // Must come before ShowBoard, which returns at once while a source is set.
    s.remote.reset();
    g_app.hwndList = NULLHANDLE;
    g_app.selectedNode = 0;
    WinSendMsg(s.list, LM_DELETEALL, 0, 0);
    for (const std::string& name : s.names) {
        WinSendMsg(s.list, LM_INSERTITEM, MPFROMLONG(LIT_END), MPFROMP(name.c_str()));
    }
    // Must agree with the lines just inserted: ShowBoard adds a line for each row beyond this
    // count, which brings a broker's hosts back.
    s.lines = s.names.size();
    SetFrameTitle("hosts");
    ShowBoard();
}

// N in a host's nodes: the next node after the selected one that pages,
// else the next waiting for a drop, as in the local list.
void NextRemoteNode() {
    HostListState& s = State();
    const LONG selected =
        LONGFROMMR(WinSendMsg(s.list, LM_QUERYSELECTION, MPFROMLONG(LIT_FIRST), 0));
    const std::size_t count = s.remoteClasses.size();
    if (count == 0) return;
    // One full round for each class, so a page far down the list still wins over a pending drop on
    // the next line.
    for (const DisplayClass wanted : {DisplayClass::NeedsSysop, DisplayClass::ActionPending}) {
        for (std::size_t n = 1; n <= count; ++n) {
            const std::size_t i = (static_cast<std::size_t>(selected + 1) + n - 1) % count;
            if (s.remoteClasses[i] == wanted) {
                WinSendMsg(s.list, LM_SELECTITEM, MPFROMLONG(static_cast<LONG>(i)),
                           MPFROMLONG(TRUE));
                return;
            }
        }
    }
}

// G or a digit: the local list's Go to Node prompt, over the host's lines.
void GoToRemoteNode(HWND hwnd, USHORT ch) {
    HostListState& s = State();
    // A node number can be turned into a line only when no node was skipped.
    if (!s.remoteLineIsNode || s.remoteClasses.empty()) return;
    char first[2] = {static_cast<char>(ch), '\0'};
    // Lent to the prompt while it is open and set back to 0 after, as this window has no local
    // nodes.
    g_app.nodeCount = static_cast<unsigned>(s.remoteClasses.size());
    WinDlgBox(HWND_DESKTOP, hwnd, GotoNodeDialogProc, NULLHANDLE, IDD_GOTONODE,
              (ch >= '1' && ch <= '9') ? first : nullptr);
    g_app.nodeCount = 0;
}

// Answers both Enter on a node and the keys that act on a node in the local list.
void RefuseRemoteAction() {
    const std::string text = State().remoteHost +
                             " is only watched from here:\rits nodes cannot be edited or\r"
                             "acted on from the host list.";
    ShowError(text.c_str());
}

MRESULT CreateHostList(HWND hwnd) {
    HostListState& s = State();
    RECTL rect{};
    WinQueryWindowRect(hwnd, &rect);
    s.list = WinCreateWindow(hwnd, WC_LISTBOX, "", WS_VISIBLE | LS_HORZSCROLL, 0, 0,
                             rect.xRight - rect.xLeft, rect.yTop - rect.yBottom, hwnd, HWND_TOP,
                             kListId, nullptr, nullptr);
    if (s.list == NULLHANDLE) {
        ShowError("Failed to create the host list.");
        // Ends the message loop, after which RunHostList cleans up as on a normal exit.
        WinPostMsg(hwnd, WM_QUIT, 0, 0);
        return 0;
    }
    // One line per host from the start, each waiting for its stream.
    for (const std::string& name : s.names) {
        WinSendMsg(s.list, LM_INSERTITEM, MPFROMLONG(LIT_END), MPFROMP(name.c_str()));
    }
    s.lines = s.names.size();
    // ShowBoard needs a board, so the first one is taken here without waiting for the hub to wake
    // the window.
    s.board = s.hub->Take();
    ShowBoard();
    s.wakeSet = epoll_create1(EPOLL_CLOEXEC);
    if (s.wakeSet < 0) {
        ShowError("Unable to wait for the hosts' streams.");
        WinPostMsg(hwnd, WM_QUIT, 0, 0);
        return 0;
    }
    // The hub stays in the set for as long as the window runs; a node source joins and leaves it
    // later without the window's watch changing.
    Watch(s.hub->WakeFd(), true);
    WinWatchDescriptor(g_app.hab, hwnd, 0, s.wakeSet);
    WinStartTimer(g_app.hab, hwnd, kAgeTimer, kAgeTimerMs);
    WinSetFocus(HWND_DESKTOP, s.list);
    return 0;
}

// The order of the tests decides who gets a key: F3 first, even from an open find field, then the
// field, then Esc, then the characters. Returning false leaves the key to the default procedure.
bool HostListKey(HWND hwnd, MPARAM mp1, MPARAM mp2) {
    const ULONG flags = static_cast<ULONG>(LONGFROMMP(mp1));
    const USHORT ch = SHORT1FROMMP(mp2);
    const USHORT vk = SHORT2FROMMP(mp2);
    if ((flags & KC_VIRTUALKEY) != 0 && vk == VK_F3) {
        WinPostMsg(hwnd, WM_CLOSE, 0, 0);
        return true;
    }
    if (FindFieldOpen()) {
        // Every key is the field's while it has the focus, Esc and Enter too.
        const bool taken = FindFieldKey(mp1, mp2);
        // The key may have changed the search's note, which is part of the title, whether or not
        // the field took it.
        ShowRemoteTitle();
        if (taken) return true;
    }
    // After the field's turn, so that an Esc the field takes does not also leave the host's nodes.
    if ((flags & KC_VIRTUALKEY) != 0 && vk == VK_ESC && State().remote) {
        CloseHostNodes();
        return true;
    }
    if ((flags & KC_CHAR) == 0) return false;
    if ((flags & KC_ALT) != 0 && (ch == 'x' || ch == 'X')) {
        WinPostMsg(hwnd, WM_CLOSE, 0, 0);
        return true;
    }
    if ((flags & (KC_ALT | KC_CTRL)) != 0) return false;
    // In the host list N is the one character key; the keys below need a host's nodes.
    if (!State().remote) {
        if (ch == 'n' || ch == 'N') {
            NextHostWithPage();
            return true;
        }
        return false;
    }
    if (ch == 'n' || ch == 'N') {
        NextRemoteNode();
        return true;
    }
    if (ch == '/') {
        OpenFindField(hwnd, FindMode::Search, RemoteLineHoldsText);
        ShowRemoteTitle();
        return true;
    }
    if (ch == 'g' || ch == 'G' || (ch >= '1' && ch <= '9')) {
        GoToRemoteNode(hwnd, ch);
        return true;
    }
    // Last, so that the keys with a use here are served first and only the remaining action keys
    // are refused.
    if (NodeActionCommandForKey(flags, ch) != 0) {
        RefuseRemoteAction();
        return true;
    }
    return false;
}

MRESULT HostListWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    HostListState& s = State();
    switch (msg) {
        case WM_CREATE:
            g_app.hwndClient = hwnd;
            // Posted, not done here: the list is created once the message loop runs, when
            // RunHostList has the frame's handle and has shown the window.
            WinPostMsg(hwnd, UM_CREATELIST, 0, 0);
            return 0;
        case UM_CREATELIST:
            return CreateHostList(hwnd);
        case WM_SIZE:
            // A size can arrive before UM_CREATELIST has made the list; it then goes to the
            // default procedure.
            if (s.list != NULLHANDLE) {
                WinSetWindowPos(s.list, NULLHANDLE, 0, 0, SHORT1FROMMP(mp2), SHORT2FROMMP(mp2),
                                SWP_SIZE | SWP_MOVE | SWP_SHOW);
                PlaceFindField();
                return 0;
            }
            break;
        case WM_PAINT: {
            HPS hps = WinBeginPaint(hwnd, NULLHANDLE, nullptr);
            GpiErase(hps);
            WinEndPaint(hps);
            return 0;
        }
        case WM_DESCRIPTOR:
            // Both sources are checked on each wake, as either or both may be ready. The hub goes
            // on being read while nodes are shown, so a page on another host still rings.
            if (Readable(s.hub->WakeFd())) TakeBoard();
            if (s.remote && Readable(s.remote->WakeFd())) ShowRemoteNodes();
            return 0;
        case WM_TIMER:
            ShowBoard();  // the summaries' ages move on
            return 0;
        case WM_CONTROL:
            if (SHORT1FROMMP(mp1) == kListId && SHORT2FROMMP(mp1) == LN_ENTER) {
                if (s.remote) {
                    RefuseRemoteAction();
                } else {
                    OpenHostNodes();
                }
            } else if (SHORT1FROMMP(mp1) == kListId && SHORT2FROMMP(mp1) == LN_SELECT) {
                const LONG first =
                    LONGFROMMR(WinSendMsg(s.list, LM_QUERYSELECTION, MPFROMLONG(LIT_FIRST), 0));
                if (s.remote) {
                    // The line, as the find field keeps it: where Esc goes back to.
                    g_app.selectedNode = first < 0 ? 0 : static_cast<unsigned>(first) + 1;
                } else if (first >= 0 && static_cast<std::size_t>(first) < s.order.size()) {
                    // Remembered by name, so the choice survives a new order of lines and a visit
                    // to the host's nodes.
                    s.selected = s.order[static_cast<std::size_t>(first)];
                }
            } else if (SHORT1FROMMP(mp1) != kListId && s.remote) {
                FindFieldControl(SHORT1FROMMP(mp1), SHORT2FROMMP(mp1));
                ShowRemoteTitle();
            }
            return 0;
        case WM_CHAR:
            if (HostListKey(hwnd, mp1, mp2)) return MRFROMLONG(TRUE);
            break;
        case WM_CLOSE:
            WinStopTimer(g_app.hab, hwnd, kAgeTimer);
            // A descriptor of -1 ends the watch. The hub and the epoll set stay until RunHostList
            // is out of its loop.
            WinWatchDescriptor(g_app.hab, hwnd, 0, -1);
            s.remote.reset();
            WinPostMsg(hwnd, WM_QUIT, 0, 0);
            return 0;
        default:
            break;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

}  // namespace

int RunHostList(const HostsFile& hosts) {
    UseFailureRoutines(ShellFailureRoutines());
    HostListState& s = State();
    // A copy, because StartNodeSource looks hosts up in it long after the start.
    s.hosts = hosts;
    for (const ExporterHost& host : hosts.exporters) {
        s.names.push_back(host.name);
        s.nameWidth = std::max(s.nameWidth, host.name.size());
    }
    std::string error;
    // Before the window system is started, so a failure can still be told on the plain terminal.
    s.hub = HubFollower::Start(hosts, error);
    if (!s.hub) {
        std::fprintf(stderr, "korvane2: %s\n", error.c_str());
        return 64;
    }

    RegisterItemLooks();
    g_app.hab = WinInitialize(0);
    if (g_app.hab == NULLHANDLE) {
        std::fprintf(stderr, "korvane2: %s\n", WinInitFailureReason());
        // The state is static and would keep the hub until the process ends, so each early return
        // below releases it by hand.
        s.hub.reset();
        return 1;
    }
    g_app.hmq = WinCreateMsgQueue(g_app.hab, 0);
    if (g_app.hmq == NULLHANDLE ||
        !WinRegisterClass(g_app.hab, kHostListClass, HostListWindowProc, 0, 0)) {
        WinTerminate(g_app.hab);
        s.hub.reset();
        return 1;
    }
    RegisterResources();
    ULONG flags = FCF_TITLEBAR | FCF_SYSMENU | FCF_SIZEBORDER | FCF_MINBUTTON | FCF_MAXBUTTON |
                  FCF_SHELLPOSITION | FCF_TASKLIST;
    // WM_CREATE is handled during this call, so the class has to be registered with its procedure
    // by now.
    g_app.hwndFrame = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, kHostListClass, "", 0, NULLHANDLE,
                                         0, &g_app.hwndClient);
    if (g_app.hwndFrame == NULLHANDLE) {
        WinDestroyMsgQueue(g_app.hmq);
        WinTerminate(g_app.hab);
        s.hub.reset();
        return 1;
    }
    SetFrameTitle("hosts");
    WinSetWindowPos(g_app.hwndFrame, NULLHANDLE, 0, 0, 0, 0, SWP_SHOW | SWP_ACTIVATE);
    WinSetWindowPos(g_app.hwndFrame, NULLHANDLE, 0, 0, 0, 0, SWP_MAXIMIZE);

    QMSG qmsg{};
    while (WinGetMsg(g_app.hab, &qmsg, NULLHANDLE, 0, 0)) WinDispatchMsg(g_app.hab, &qmsg);

    // Takes a page count out of the switch title, which would otherwise still show the last one.
    WinSetSwitchTitle(g_app.hwndFrame, "");
    // Taken down in the reverse of the order it was set up, the frame before the queue that serves
    // it.
    WinDestroyWindow(g_app.hwndFrame);
    WinDestroyMsgQueue(g_app.hmq);
    WinTerminate(g_app.hab);
    s.hub.reset();
    // Still -1 if the list was never created or epoll_create1 failed.
    if (s.wakeSet >= 0) close(s.wakeSet);
    return 0;
}
