// The whole client against the test server in this process: the main window logged in as the
// demo's alice, her dialog with bob in front and the demo chat behind it. The input is a script
// (FuzzScript.h) of what the server sends, what the user does and how the user answers. Frames
// go over the real connection, so that whatever one opens is opened where the program opens it
// (inside the socket's delivery, where the code still runs a loop there); the connection is
// dropped where the input says. Every menu and question is answered by the steps that follow it
// in the script: they run while it is open, up to "!answer".
//
// Frames, from alice's point of view. Each is sent by the server, whoever it claims to come from
// (bob 1002 and carol 1003 are contacts and members of chat 5001, dave 1004 is neither, 1099 is
// nobody); a line that is not an action is a frame, sent as it is.
//   !msg d <from> <version> <text>            a dialog message under the dialog key of that
//   !msg c <chat> <from> <version> <text>       version (a key nobody holds when there is none)
//   !flood d <from> <count> <bytes>            that many messages of that size (up to 128 KiB)
//   !flood c <chat> <from> <count> <bytes>       under the first key, at once (an input's
//                                                messages: up to 4096, with 1 Mi characters of
//                                                text in all)
//   !gk d <from> <first> <count> <kind>        a key hand-over of versions first.. (count of
//   !gk c <chat> <from> <first> <count> <kind>   them, up to 100,000); kinds below
//   !gkreq d <from> | !gkreq c <chat> <from>  a peer asks for the keys
//   !keys d <peer> <count> <kind>             the server's key reply for the conversation
//   !keys c <chat> <count>                      gains that many versions above its newest (up
//                                               to 4096): a dialog's as the peer handed them
//                                               over (kinds below), a chat's new keys
//   !remove d <peer> <n> | !remove c <chat> <n>  the n-th newest message removed
//   !cleared d <peer> | !cleared c <chat>     the history cleared
//   !page d <peer> <count> | !page c <chat> <count>  a history page of the newest records
//                                               (up to 4096)
//   !history d <peer> <count> | !history c <chat> <count>  the server's history gains that
//                                               many records from the peer (bob in a chat),
//                                               up to 4096, of which the client hears nothing
//   !read d <peer> <n> [times]                the peer read the n newest messages (up to
//                                               4096), each id named that many times
//   !chat <chat> <owner> <name> <member>...  the chat changed; !chatgone <chat>: removed
//   !members <chat> <owner> <known> <unknown> [contacts]  the chat changed to alice, bob,
//                                               carol, that many accounts the server knows (up
//                                               to 4096; with contacts 1 they are alice's
//                                               contacts, her list taken again first) and that
//                                               many ids nobody has (up to 16384)
//   !contact update|delete|online|offline <id>
//   !unread d <peer> <count> | !unread c <chat> <count>  the server's unread counter of the
//                                               conversation
//   !call invite|reject <from> | !call ring|finished <chat> <from>
//   !conference d|c <status> <bytes>          the page's conference button, the service
//                                               answering with that status and a link of that
//                                               many bytes (up to 16 MiB)
// Control:
//   !drop                 the server drops the connection (the client's alert stays)
//   !broken <text>        a frame as it is, whatever it is (a line that is not a JSON object
//                         with a command is not sent)
//   !reconnect            the alert's reconnect, and the session resumed
//   !connect              the alert's reconnect, the server's answer to its log-in held back
//                         up to the next !reconnect: the steps between run while the log-in is
//                         under way
//   !wait <ms>            the event loop runs that long (at most a second): timers fire
//   !repeat <n>           the next step, when it sends a frame, runs n times (up to 4096);
//                         frames go one after another without a wait between them, and the
//                         i-th hand-over takes the i-th block of versions after its first. An
//                         input's frames hold 32 MiB at most: past that it sends no more. A
//                         frame that cannot go (the connection down) is not built, and a
//                         repeated step ends there
//   !mute <command>       the server leaves the command unanswered for the rest of the input
//   !reply <command> <json>  ... and answers it with this instead
//   !answer <n> [text]    ends the innermost question (its n-th button; odd n accepts a dialog
//                         whose fields take the text) or menu (its n-th entry; -1 dismisses)
// The user, never while a question or menu is open (they are modal), and logged in but for
// !type, !send, !bubble, !open, !close, !editchat, !savechat and !sendfile, which also run on
// the pages with no account logged in on the connection (dropped under them, or its log-in
// under way). "d" is the dialog with bob, "c" the demo chat, "f" the page in front:
//   !menu d|c             the page's settings menu
//   !bubble d|c|f <n>     the n-th message's menu (-1 the newest), "Save to Favourites" in it
//   !fieldmenu d|c|f      the text field's menu
//   !type d|c|f <count> <text>  the field's text: the text repeated to count characters
//   !send d|c|f           Return in the field
//   !sendfile d|c|f <bytes> [drop]  a file of that many bytes (up to 64 KiB) sent from the
//                         page, the step lasting until its upload ends (the file service is
//                         HTTP and stays up when the connection drops); "drop": the connection
//                         drops once the service has taken the upload, before its answer comes
//   !open d|c|carol|<chat>  a conversation opened; !close d|c|f: its tab closed
//   !section <n>          the n-th section of the bar
//   !settings account|security|language|calls
//   !invite | !searchcode    the account page's buttons
//   !sessionmenu <row> | !endsessions   the security page's session list
//   !filemenu <row>       a row's menu in the files section, when it is shown
//   !groupcall            the chat page's group call button
//   !editchat [chat] | !savechat [name]   the chat editor
// The numbers frames carry (ids, versions, counters) may be given as "~0" to "~7", the values at
// the edges of what the client reads (FuzzScript::jsonNumber); the fuzzer's own counts and
// choices read these as 0.
// Kinds of hand-over entries: 0 a key wrapped for alice, new to her; 1 the key the server holds
// for that version, wrapped for alice; 2 512 bytes of noise; 3 a short text; 4 empty; 5 a key
// wrapped for bob; 6 null, no text at all.
//
// Besides what the sanitizers see, the run fails when the GUI thread spends seconds of its
// processor time without a turn of an event loop (one step froze the client: questions and waits
// turn loops, so only work that holds the thread counts) or two minutes in one input,
// when an input hangs past libFuzzer's -timeout, when frames make the client ask for its whole
// contact list again and again, when the client has more requests on their way to the server
// than a few (it asks a few at a time, whatever a frame names), when it holds back the contact
// records it asked for while it awaits no contact list, when one step makes it send more
// messages than the longest text a user can type takes, when the client rings or joins a group
// call that no step of the input asked for or links one to anyone its chat's record does not
// name, when a text sent with no connection logged in leaves its field, when what a user gave
// went nowhere for want of a connection with nothing kept and no notice (a frame of it built
// with no account logged in on the connection, or the connection gone while a request it waits
// on was on its way; see "What a user gives" below), and when what one input asks the allocator
// for holds more than a GiB at once. Every input
// starts logged in with the same keys and records, and with no contact record asked for, as after
// a log-in: what an input asks for is asked and answered within it (the pages stay open from one
// input to the next: building them costs more than most inputs). KORVAIN_FUZZ_TRACE=1 prints the
// steps as they run. Half the mutations scale a step: a number of an action multiplied (a count, a
// size, a list's length), or a step repeated, so that the costs that grow faster than what a frame
// carries are reached from seeds of a few items.

// Qt Quick's software scene graph (the section bar) leaves its textures and their pictures
// behind, pointing at one another, when its widget goes, and a popup's destructor a small block;
// as tests/lsan.supp says.
#define KORVAIN_FUZZ_LSAN_SUPPRESSIONS "leak:libQt5Quick.so\nleak:libQt5QuickTemplates2.so\n"
#include "AllocationCount.h"
#include "ConferenceService.h"
#include "FileService.h"
#include "FuzzSandbox.h"
#include "FuzzScript.h"
#include "KorvainTestServer.h"
#include "app/Application.h"
#include "app/BuiltIns.h"
#include "app/ServerParameters.h"
#include "app/Settings.h"
#include "calls/CallsDirector.h"
#include "calls/ChatCallConnection.h"
#include "calls/ChatCallsDirector.h"
#include "calls/RsaKeyStorage.h"
#include "chat/BaseMessage.h"
#include "chat/ChatModel.h"
#include "chat/ContactChatFlow.h"
#include "chat/MessageWidget.h"
#include "chat/UserFileMessage.h"
#include "contacts/ContactList.h"
#include "contacts/ContactSelectionWidget.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "conversations/ChatEditWidget.h"
#include "conversations/ChatWidget.h"
#include "conversations/UserMessageWidget.h"
#include "conversations/Wnd_MsgHistory.h"
#include "core/web/PacedRequests.h"
#include "core/web/WSClient.h"
#include "files/FileLoader.h"
#include "files/FilesWidget.h"
#include "ui/main/AccountWidget.h"
#include "ui/main/AppSectionController.h"
#include "ui/main/ChatSection.h"
#include "ui/main/DoubleWidget.h"
#include "ui/main/MainWindow.h"
#include "ui/main/SecurityWidget.h"
#include "ui/main/ServerSelector.h"
#include "ui/main/SettingsWidget.h"
#include "ui/main/Wnd_Auth.h"
#include "ui/main/Wnd_PinCode.h"
#include "ui/widgets/ModalHooks.h"
#include "ui/widgets/QZDLabel.h"
#include "ui/widgets/ZDListWidget.h"
#include "ui/widgets/ZDTextEdit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QQmlListProperty>
#include <QScopedValueRollback>
#include <QTabWidget>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>
#include <time.h>
#include <unistd.h>

extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t maxSize);

// Takes the addresses the client would have the desktop open.
class UrlSink : public QObject {
    Q_OBJECT
public slots:
    void open(const QUrl &) {}
};

namespace {

const int Alice = 1001;
const int Bob = 1002;
const int DemoChat = 5001;
const QString Login = QStringLiteral("alice");
const QString Password = QStringLiteral("alice-demo-1");

KorvainTestServer *server = nullptr;
// The video-conference service the server announces.
ConferenceService *conference = nullptr;
// The file service behind the server's FILES_URL: HTTP, up while the WebSocket is dropped.
FileService *files = nullptr;
MainWindow *window = nullptr;
// The server's records as the input starts: what one input changes there the next never sees.
TestServerState initialState;
// The keys alice holds once her two pages are open, by conversation.
QHash<int, QHash<int, CLDeclarations::GKData>> initialUserKeys;
QHash<int, QHash<int, CLDeclarations::GKData>> initialChatKeys;
QHash<int, QByteArray> initialPublicKeys;
// Keys for hand-overs: new ones wrapped for alice, and one wrapped for bob.
QStringList newKeysForAlice;
QString keyForBob;

// Commands the input took the server's answers from.
QStringList changedCommands;
// Accounts the input's "!members" made on the server, by their number there.
QHash<int, int> memberAccounts;

// ---------------------------------------------------------------------------------------------
// Freezes

// Every turn of the GUI thread's event loops, nested ones included, moves the beat on; a thread
// of its own watches it while an input runs. What counts is the processor time the GUI thread
// spent since the last beat, not the time on the clock: a busy machine slows every step alike
// but makes none of them cost more. The bound is far above what any step costs when the client
// does its work in bounded pieces (under a second, sanitised).
const qint64 MostHeld = 5000; // ms of the GUI thread's processor time
// What one whole input may cost the GUI thread, the fuzzer's own frame building included: the
// costliest sound inputs (frames up to the input's bound, thousands of entries each) take a
// sixth of it alone, and a busy machine stretches even processor time. Counted in processor
// time for the same reason; libFuzzer's -timeout on the clock is left for an input that hangs.
const qint64 MostPerInput = 120000; // ms
clockid_t guiClock;
std::atomic<qint64> inputStart{0};
std::atomic<qint64> lastBeat{0};
std::atomic<qint64> longestHeld{0};
std::atomic<bool> watching{false};
// What one input may hold at once of what it asks the allocator for, above what was held as it
// began: what the client keeps of a frame grows with the frame, and no input holds frames of a
// GiB. Counted where it is asked for, not by the resident size, which the allocator's cache, the
// sanitiser's quarantine and the kernel make differ from machine to machine.
const qint64 MostGrowth = qint64(1) << 30; // bytes

qint64 guiTime()
{
    timespec now{};
    clock_gettime(guiClock, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Also for the fuzzer's own long steps (building a large frame), which are not the client's.
void beat()
{
    lastBeat = guiTime();
}

void startWatchdog()
{
    if (pthread_getcpuclockid(pthread_self(), &guiClock) != 0)
        abort();
    auto *beating = new QTimer(QCoreApplication::instance());
    QObject::connect(beating, &QTimer::timeout, beat);
    beating->start(50);
    std::thread([] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (!watching)
                continue;
            const qint64 held = guiTime() - lastBeat;
            longestHeld = qMax(longestHeld.load(), held);
            if (held > MostHeld) {
                fprintf(stderr, "fuzz_client: the GUI thread was held for %lld ms of its time\n",
                        held);
                abort();
            }
            const qint64 spent = guiTime() - inputStart;
            if (spent > MostPerInput) {
                fprintf(stderr, "fuzz_client: one input took %lld ms of the GUI thread's time\n",
                        spent);
                abort();
            }
        }
    }).detach();
}

void watch(bool on)
{
    beat();
    inputStart = guiTime();
    longestHeld = 0;
    watching = on;
}

// ---------------------------------------------------------------------------------------------
// The connection as the client holds it

QPointer<QWebSocket> clientSocket;
int clientSent = 0;     // frames the client wrote on it
int serverReceived = 0; // of these, read by the server
int deliveries = 0;     // frames on their way through the socket's delivery, nested ones too
// When the client asked for its contact list other than to log in: what frames from outside
// make it ask is bounded in time.
QVector<qint64> listRequests;
const int MostListRequests = 6;
const qint64 ListWindow = 3000; // ms
bool loggingIn = false;
bool listTaken = false; // the log-in's contact list came on this connection
int contactsAsked = 0;  // "getContact" frames of this input, for its trace
int lastSync = 0;       // the marker of the last "fuzz.sync" the client took
int syncs = 0;          // and of the last one the server sent

// What the client asks of the server (records, keys, history pages), as against what it tells
// it. Whatever a frame names, it asks a few at a time: more than this many on their way at once
// (written and not yet read by the server, which answers as it reads) is a flood.
const int MostRequestsInFlight = 32;
int requestsInFlight = 0;

bool isRequest(const QString &command)
{
    return command.startsWith(QLatin1String("get")) ||
           command.startsWith(QLatin1String("request")) ||
           command.startsWith(QLatin1String("history")) ||
           command == QLatin1String("keys.public_key.fetch");
}

// Messages one step may make the client send: the longest text the field takes (65,536
// characters) goes as 16 pieces.
const int MostMessagesPerStep = 64;
int messagesThisStep = 0;

bool isMessage(const QString &command)
{
    return command == QLatin1String("sendMsg") || command == QLatin1String("chatSendMsg");
}

bool connected()
{
    return clientSocket && clientSocket->state() == QAbstractSocket::ConnectedState;
}

// What a user gave, waiting on an answer of this connection or cut off with it (below).
void noteGiftAnswer(const QString &message);
void giftsCutOff();

// A new connection of the client's: counted from here on.
void attachSocket()
{
    const QList<QWebSocket *> sockets =
        WSClient::instance()->findChildren<QWebSocket *>(QString(), Qt::FindDirectChildrenOnly);
    if (sockets.isEmpty())
        return;
    clientSocket = sockets.last();
    clientSent = serverReceived = 0;
    requestsInFlight = 0;
    listTaken = false;
    // The last frame of a message comes just before the message goes to the client's handler.
    QObject::connect(clientSocket, &QWebSocket::textFrameReceived, clientSocket,
                     [](const QString &, bool last) { deliveries += last ? 1 : 0; });
    // After the client's own handler: the frame's delivery has ended.
    QObject::connect(clientSocket, &QWebSocket::textMessageReceived, clientSocket,
                     [] { --deliveries; });
    QObject::connect(clientSocket, &QWebSocket::textMessageReceived, clientSocket, noteGiftAnswer);
    QObject::connect(clientSocket, &QWebSocket::disconnected, clientSocket, giftsCutOff);
}

// The client waits for a contact list the input keeps the server from giving: it takes nothing
// else until the next input gives it.
bool listKept()
{
    return WSClient::instance()->isWaitingForContactList() &&
           changedCommands.contains(QStringLiteral("getContactList"));
}

// Runs the event loop (a nested one, as a question's exec() does) until `done` holds or the
// time is up; says so when the time ran out.
bool runUntil(const std::function<bool()> &done, int timeout)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    look.start(0);
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    loop.exec();
    const bool held = done();
    if (!held)
        fprintf(stderr, "fuzz_client: waited %d ms in vain\n", timeout);
    return held;
}

// A few turns of the event loop: what was posted, deletions included, is done.
void settle()
{
    for (int turn = 0; turn < 3; ++turn) {
        QEventLoop loop;
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// Until the server has read everything the client wrote and the client has taken everything
// the server answered, as long as the answers make the client ask more. Inside a frame's
// delivery nothing more arrives: the server's part is waited for only. (A client waiting for its
// contact list drops every other command, the marker too: what it asked for meanwhile is waited
// for in the next round.)
void waitForQuiet()
{
    for (int round = 0; round < 32; ++round) {
        if (!connected() ||
            !runUntil([] { return serverReceived >= clientSent || !connected(); }, 30000) ||
            !connected()) {
            settle();
            return;
        }
        // A client waiting for a contact list the input kept the server from giving takes
        // nothing else, the marker neither.
        if (listKept()) {
            settle();
            return;
        }
        const int asked = clientSent;
        const int marker = ++syncs;
        server->sendJson(QJsonObject{{"command", "fuzz.sync"}, {"n", marker}});
        if (deliveries > 0) {
            settle();
            return;
        }
        if (!runUntil([marker, asked] {
                return lastSync >= marker || !connected() || clientSent != asked;
            }, 60000))
            return;
        if (lastSync >= marker && clientSent == asked)
            break;
    }
    // What the last frames posted (deletions among it) is done as the event loop goes on.
    settle();
}

// Within a repeated step the frames go one after another, and the client takes them after the
// last: the wait comes once, at the end, or whenever the frames on their way reach 16 MiB (what
// they hold on their way is no part of what the client keeps).
bool burst = false;
qint64 burstBytes = 0;

void quiet(qint64 bytes)
{
    burstBytes += bytes;
    if (!burst || burstBytes > (16 << 20)) {
        burstBytes = 0;
        waitForQuiet();
    }
}

// What the frames of one input may hold in all: past it the input sends nothing more, so that a
// scaled step ends in time on sound code too.
const qint64 MostInputBytes = qint64(32) << 20;
qint64 inputBytes = 0;
// A peer's messages cost their count and their text's layout in the open page, far more than
// other frames of their size: an input brings at most so many, with so much text in all (about
// ten to twenty-five seconds of the sanitised client at either bound).
const int MostInputMessages = 4096;
const qint64 MostInputText = qint64(1) << 20; // characters
int inputMessages = 0;
qint64 inputText = 0;

// How many of `wanted` messages of `characters` each the input may still bring; taken.
int takeMessages(int wanted, qint64 characters)
{
    const qint64 byText = (MostInputText - inputText) / qMax<qint64>(1, characters);
    const int taken = int(qBound<qint64>(0, qMin<qint64>(wanted, MostInputMessages - inputMessages),
                                         byText));
    inputMessages += taken;
    inputText += taken * characters;
    return taken;
}

// A frame can go: the fuzzer builds none that cannot, its own work being no part of the client's.
bool sendable()
{
    return connected() && inputBytes <= MostInputBytes;
}

void sendText(const QString &frame)
{
    if (!sendable())
        return;
    inputBytes += frame.size();
    server->sendText(frame);
    beat();
    quiet(frame.size());
}

QString frameText(const QJsonObject &frame)
{
    return FuzzScript::exactNumbers(
        QString::fromUtf8(QJsonDocument(frame).toJson(QJsonDocument::Compact)));
}

void send(const QJsonObject &frame)
{
    sendText(frameText(frame));
}

// Contact records the client asks for go out a few at a time, held back only while it awaits a
// contact list (it reads nothing else then). Once the log-in's list has come, records waiting with
// none on their way and no list awaited would never be asked for.
void checkContactRequests()
{
    WSClient *client = WSClient::instance();
    const PacedRequests *requests = client->pacedContactRequests();
    if (!connected() || !listTaken || client->isWaitingForContactList() ||
        requests->queued() == 0 || requests->inFlight() > 0)
        return;
    fprintf(stderr, "fuzz_client: %d contact records held back while no contact list is awaited\n",
            requests->queued());
    abort();
}

int contactRequestsLeft()
{
    const PacedRequests *requests = WSClient::instance()->pacedContactRequests();
    return requests->queued() + requests->inFlight();
}

// The contact records asked for are asked and answered, for as long as answers come.
void finishContactRequests()
{
    for (int left = contactRequestsLeft(); left > 0 && connected() && !listKept();) {
        waitForQuiet();
        checkContactRequests();
        const int now = contactRequestsLeft();
        if (now >= left)
            return;
        left = now;
    }
}

// ---------------------------------------------------------------------------------------------
// The session

DoubleWidget *area()
{
    return window->applicationPage();
}

bool inSession()
{
    return connected() && window->sessionState() == MainWindow::ApplicationShown && area() &&
           window->currentPage() == area();
}

// The connection dropped under the application page: its alert shows, the pages stay.
bool offlineOnPage()
{
    return !connected() && window->sessionState() == MainWindow::ApplicationShown && area() &&
           window->currentPage() == area();
}

// The application page shown with no account logged in on a connection: dropped under it, or
// the reconnect's log-in under way.
bool unloggedOnPage()
{
    return !WSClient::instance()->isOnline() &&
           window->sessionState() == MainWindow::ApplicationShown && area() &&
           window->currentPage() == area();
}

// What a user does on a page with no account logged in: writing and sending a text, saving a
// favourite from a message's menu, opening and closing a conversation, the chat editor, sending
// a file.
bool canDoOffline(const QString &what)
{
    static const QStringList offline{"type",  "send",     "bubble",   "open",
                                     "close", "editchat", "savechat", "sendfile"};
    return offline.contains(what);
}

bool inSessionOrKept()
{
    return inSession() || listKept();
}

// "!connect": the alert's reconnect, the server's answer to the log-in held back, so that the
// steps up to the next "!reconnect" run while the log-in is under way.
bool loginHeld = false;
bool loginAsked = false; // the server read a "login" on its latest connection

void connectHoldingLogIn()
{
    // An answer held for a connection that went goes nowhere.
    server->takeHeldReplies(QStringLiteral("login"));
    server->holdReplies(QStringLiteral("login"));
    loginHeld = true;
    loginAsked = false;
    window->onConnectionAlertReconnect();
    runUntil([] { return connected() && loginAsked; }, 60000);
}

void releaseLogIn()
{
    if (!loginHeld)
        return;
    loginHeld = false;
    server->holdReplies(QStringLiteral("login"), false);
    const QVector<QJsonObject> held = server->takeHeldReplies(QStringLiteral("login"));
    if (!connected())
        return;
    for (const QJsonObject &answer : held)
        server->sendJson(answer);
    waitForQuiet();
}

// Back to a logged-in application page by the roads a user takes: the alert's reconnect, the
// log-in page, the PIN page or the server selector.
bool ensureSession()
{
    const QScopedValueRollback<bool> session(loggingIn, true);
    releaseLogIn();
    // A log-in whose replies the input keeps from the client ends on a page to act on once its
    // wait is over: one attempt shows it, more would only wait that long again.
    const bool logInKept = std::any_of(
        changedCommands.cbegin(), changedCommands.cend(), [](const QString &command) {
            return command == QLatin1String("login") || command == QLatin1String("getContactList")
                   || command == QLatin1String("getUnread");
        });
    const int attempts = logInKept ? 1 : 4;
    for (int attempt = 0; attempt < attempts && !inSession() && !listKept(); ++attempt) {
        if (!connected()) {
            if (window->sessionState() == MainWindow::ApplicationShown && area())
                window->onConnectionAlertReconnect();
            else
                emit window->serverSelector()->connectToServer(server->address());
            runUntil(connected, 60000);
            waitForQuiet();
            continue;
        }
        if (window->sessionState() == MainWindow::Locked) {
            if (auto *pin = qobject_cast<Wnd_PinCode *>(window->currentPage()))
                emit pin->checkPassword(Password);
        } else if (window->currentPage() == window->authorisationPage()) {
            emit window->authorisationPage()->loginData(Login, Password);
        } else {
            // Somewhere on the way (a loading page): the server's answers may still come.
            runUntil(inSessionOrKept, 2000);
        }
        waitForQuiet();
        // A log-in whose wait ended has stopped the connection: the next attempt starts it again.
        runUntil([] { return inSessionOrKept() || !connected(); }, 10000);
    }
    return inSession();
}

Wnd_MsgHistory *conversations()
{
    return area()->chatFlow()->historyWindow;
}

ZD_User *user(int id)
{
    return ContactList::instance()->findUser(id);
}

ZD_Chat *chat(int id)
{
    return ContactList::instance()->findChat(id);
}

// "d" is the dialog with bob, "c" the demo chat, "f" the page in front.
QWidget *page(const QString &which)
{
    if (!area())
        return nullptr;
    if (which == QLatin1String("f"))
        return conversations()->tabs()->currentWidget();
    if (which == QLatin1String("c"))
        return conversations()->chatPage(chat(DemoChat));
    return conversations()->userPage(user(Bob));
}

ZDTextEdit *field(const QString &which)
{
    QWidget *shown = page(which);
    return shown ? shown->findChild<ZDTextEdit *>(QStringLiteral("text_field")) : nullptr;
}

// The dialog in front, the chat behind it; a page that went is opened again. The conversations
// show in the chats section, as once a user opened one there.
void openPages()
{
    if (ZD_Chat *demo = chat(DemoChat))
        conversations()->openChat(demo, false);
    if (ZD_User *bob = user(Bob))
        conversations()->openChat(bob, false);
    area()->chats()->showConversation();
    waitForQuiet();
}

ChatModel *historyOf(QWidget *tab)
{
    if (auto *dialog = qobject_cast<UserMessageWidget *>(tab))
        return dialog->chatModel();
    if (auto *group = qobject_cast<ChatWidget *>(tab))
        return group->chatModel();
    return nullptr;
}

// Messages, not rows: a row holds a run of one sender's messages, thousands of them after a flood.
int messagesOn(QWidget *tab)
{
    ChatModel *model = historyOf(tab);
    int messages = 0;
    for (int row = 0; model && row < model->rowCount(); ++row)
        messages += model->index(row).data().value<QVector<BaseMessage *>>().size();
    return messages;
}

// Building a page costs more than most inputs: the two pages stay from one input to the next
// unless they went or grew long. Other tabs close, and what the user typed goes.
void resetPages()
{
    const int mostKept = 40;
    QTabWidget *tabs = conversations()->tabs();
    for (int i = tabs->count() - 1; i >= 0; --i) {
        QWidget *tab = tabs->widget(i);
        if ((tab != page(QStringLiteral("d")) && tab != page(QStringLiteral("c"))) ||
            messagesOn(tab) > mostKept)
            conversations()->closeUserTab(i);
    }
    settle();
    for (const QString &which : {QStringLiteral("d"), QStringLiteral("c")}) {
        if (ZDTextEdit *edit = field(which))
            edit->clear();
    }
}

// ---------------------------------------------------------------------------------------------
// What a user gives

// What a user gives reaches the server only while an account is logged in on the connection
// (WSClient::isOnline): a frame built otherwise is dropped, and then what it carried must still
// be where the user gave it, or a notice must say that it did not go. Each user step that gives
// something is followed from the step until what it gave went out, or was lost and judged. Its
// frames are the ones that carry it: a text ("sendMsg", "sendSDMsg", "chatSendMsg"), a favourite
// (a "sendMsg" to alice), a file's announcement ("dialogFileSend", "chatFileSend"), a chat's
// save ("chatSave"); and the requests its road waits on first: alice's own key for a favourite
// ("getGroupKey"), the members' public keys for a chat's save ("keys.public_key.fetch",
// "getPublicKey"), the conversation's key for one opened ("getGroupKey", "getChatKey"). (A
// text whose key is asked for stays in its field meanwhile.) Frames of the step's own doing
// count, not those of the server's frames a question or menu of the step takes meanwhile.
struct Gift {
    QString what;         // for the failure's message
    QStringList carriers; // the frames that carry it: the first to go online delivers it
    QStringList requests; // what its road asks for first
    // Kept, by road: the text still in its field; the editor still holding the chat's name and
    // members; the conversation opened in front (or a question saying why not). A favourite and
    // a file keep nothing: only a notice tells.
    QPointer<ZDTextEdit> field;
    QString text;
    QPointer<ChatEditWidget> editor;
    QSet<int> members;
    QPointer<ZDBaseChat> conversation; // opened
    int questions = 0;                 // questions asked before it
    QSet<int> answers; // the action ids of its requests that went out, their answers to come
    bool delivered = false;
    QString lostBy; // why it cannot arrive: a frame dropped, or the connection gone
    bool judged = false;
};
QList<Gift> gifts;
int giving = -1;        // the gift of the user step running, -1 in a question or menu
int questionsAsked = 0; // questions and messages of the client's, counted as they open

const QStringList TextCarriers{"sendMsg", "sendSDMsg"};
const QStringList KeyRequests{"getGroupKey", "getChatKey"};
const QStringList OwnKeyRequest{"getGroupKey"};
const QStringList PublicKeyRequests{"keys.public_key.fetch", "getPublicKey"};

// A notice UnsentNotice::tell put up, shown: a label that shows the text it was told.
bool noticeShown()
{
    for (QLabel *label : window->findChildren<QLabel *>()) {
        const QString told = label->property("unsentText").toString();
        if (!told.isEmpty() && label->text() == told && label->isVisible())
            return true;
    }
    return false;
}

QSet<int> memberIds(const QVector<ZDModelAbstract *> &selected)
{
    QSet<int> ids;
    for (ZDModelAbstract *item : selected) {
        if (auto *member = qobject_cast<ZD_User *>(item))
            ids.insert(member->id());
    }
    return ids;
}

bool kept(const Gift &gift)
{
    if (gift.field)
        return gift.field->toPlainText().trimmed() == gift.text;
    if (gift.editor)
        return gift.editor->nameEdit()->text().trimmed() == gift.text &&
               memberIds(gift.editor->picker()->selectedIds()) == gift.members;
    if (gift.conversation) {
        QWidget *front = conversations()->tabs()->currentWidget();
        const auto *dialog = qobject_cast<UserMessageWidget *>(front);
        const auto *group = qobject_cast<ChatWidget *>(front);
        return (dialog && dialog->contact() == gift.conversation) ||
               (group && group->chat() == gift.conversation) || questionsAsked > gift.questions;
    }
    return false;
}

// A user step that gives something begins.
Gift &give(const QString &what, const QStringList &carriers, const QStringList &requests)
{
    Gift gift;
    gift.what = what;
    gift.carriers = carriers;
    gift.requests = requests;
    gift.questions = questionsAsked;
    gifts << gift;
    giving = gifts.size() - 1;
    return gifts.last();
}

void trace(const QString &what);

// From the frame tap: a frame the client builds, and whether it can arrive.
void noteGiftFrame(const QString &command, const QString &frame, bool online)
{
    int at = -1;
    if (giving >= 0 && !gifts.at(giving).delivered &&
        (gifts.at(giving).carriers.contains(command) ||
         gifts.at(giving).requests.contains(command)))
        at = giving;
    // What a step began may go on after it: an upload's end, a key's answer.
    for (int i = 0; at < 0 && i < gifts.size(); ++i) {
        if (!gifts.at(i).delivered && gifts.at(i).lostBy.isEmpty() &&
            gifts.at(i).carriers.contains(command))
            at = i;
    }
    if (at < 0)
        return;
    Gift &gift = gifts[at];
    trace(QStringLiteral("  the client sends %1 for %2%3")
              .arg(command, gift.what, online ? QString() : QStringLiteral(", not logged in")));
    if (!online) {
        if (gift.lostBy.isEmpty())
            gift.lostBy = QStringLiteral("its \"%1\" frame dropped").arg(command);
    } else if (gift.carriers.contains(command)) {
        gift.delivered = true;
    } else {
        const QJsonObject json =
            QJsonDocument::fromJson(frame.mid(command.size() + 1).toUtf8()).object();
        gift.answers.insert(json.value(QLatin1String("action_id")).toInt());
    }
}

// A frame from the server answers a request a gift awaits: one that names its action id.
void noteGiftAnswer(const QString &message)
{
    for (Gift &gift : gifts) {
        for (auto it = gift.answers.begin(); it != gift.answers.end();) {
            const QString named = QStringLiteral("\"action_id\":%1").arg(*it);
            const int at = message.indexOf(named);
            const int after = at + named.size();
            if (at >= 0 && (after >= message.size() || !message.at(after).isDigit()))
                it = gift.answers.erase(it);
            else
                ++it;
        }
    }
}

// The connection went: the answers its gifts await will not come. A conversation opened is
// left out: it carries nothing of the user's.
void giftsCutOff()
{
    for (Gift &gift : gifts) {
        if (!gift.answers.isEmpty() && !gift.carriers.isEmpty() && !gift.delivered &&
            gift.lostBy.isEmpty())
            gift.lostBy = QStringLiteral("the connection went while its request was awaited");
    }
}

// After every step: a gift lost for want of a connection was kept or told.
void checkGifts()
{
    for (Gift &gift : gifts) {
        if (gift.lostBy.isEmpty() || gift.judged || gift.delivered)
            continue;
        gift.judged = true;
        if (kept(gift) || noticeShown())
            continue;
        fprintf(stderr,
                "fuzz_client: %s went nowhere for want of a connection (%s), with nothing kept "
                "and no notice\n",
                qPrintable(gift.what), qPrintable(gift.lostBy));
        abort();
    }
}

// A group call starts only when the user asks for one, and its links go to the members of its
// chat as the chat's record names them, whatever the server lists.
bool groupCallAsked = false; // a step of this input pressed the chat page's call button
// The links looked at, by companion: a member the chat lost after a link was made is no fault
// of the link.
QHash<int, QPointer<Calls::ChatCallConnection>> linksChecked;

bool isGroupCallStart(const QString &command)
{
    return command == QLatin1String("chatCall.Ring") || command == QLatin1String("chatCall.Answer");
}

void checkGroupCall()
{
    Calls::ChatCallsDirector *director = window->chatCallsDirector();
    const QMap<int, Calls::ChatCallConnection *> links = director->links();
    const ZD_Chat *held = chat(director->chatId());
    for (auto it = links.cbegin(); it != links.cend(); ++it) {
        if (linksChecked.value(it.key()) == it.value())
            continue;
        if (!held || !held->hasMember(it.key())) {
            fprintf(stderr, "fuzz_client: a group call of chat %d linked to %d, no member of it\n",
                    director->chatId(), it.key());
            abort();
        }
        linksChecked.insert(it.key(), it.value());
    }
}

void trace(const QString &what);

// Every input starts from the same place: the server's records as they were, alice logged in
// with her first keys, and her two pages open.
void resetWorld()
{
    // A call state the last input asked for and kept from the client (unanswered, or answered
    // by the input for another chat) may still be awaited: a new log-in starts without it, as
    // the input after a log-in does.
    const bool stateAwaited =
        groupCallAsked && changedCommands.contains(QStringLiteral("chatCall.GetState"));
    for (const QString &command : qAsConst(changedCommands))
        server->setHandler(command, {});
    changedCommands.clear();
    server->state() = initialState;
    server->clearRecords();
    memberAccounts.clear();
    deliveries = 0;
    // A client the last input kept waiting for its contact list, on its application page or on
    // its way there after a log-in, takes nothing before the list: it comes first.
    if (connected() && WSClient::instance()->isWaitingForContactList()) {
        const QScopedValueRollback<bool> session(loggingIn, true);
        server->sendJson(server->state().contactList(Alice, server->onlineAccounts()));
        waitForQuiet();
    }
    // Records the last input kept the server from answering would hold their places into this
    // one: a new log-in starts without them, as the input after a log-in does.
    finishContactRequests();
    if (contactRequestsLeft() > 0 || (stateAwaited && connected())) {
        trace(stateAwaited ? QStringLiteral("a call state may still come: a new log-in")
                           : QStringLiteral("%1 contact records unanswered: a new log-in")
                                 .arg(contactRequestsLeft()));
        server->dropConnection();
        runUntil([] { return !connected(); }, 10000);
        settle();
    }
    if (!ensureSession()) {
        fprintf(stderr, "fuzz_client: the client did not come back to its session\n");
        abort();
    }
    // The contact list the last input kept from the client comes now, or it would take nothing
    // else.
    if (WSClient::instance()->isWaitingForContactList()) {
        server->sendJson(server->state().contactList(Alice, server->onlineAccounts()));
        waitForQuiet();
    }
    if (window->callsDirector()->callInProgress())
        window->callsDirector()->createRequestCallReject();
    if (window->chatCallsDirector()->callInProgress())
        window->chatCallsDirector()->hangUp();
    groupCallAsked = false;
    linksChecked.clear();
    area()->sectionController()->setCurrent(area()->chatsId());
    resetPages();
    // Records the last input removed or changed come back as the server has them.
    {
        const QScopedValueRollback<bool> refresh(loggingIn, true);
        WSClient::instance()->refreshContactList();
        waitForQuiet();
    }
    listRequests.clear();
    for (auto it = initialUserKeys.cbegin(); it != initialUserKeys.cend(); ++it) {
        if (ZD_User *held = user(it.key())) {
            held->setKeys(it.value());
            held->setPublicKey(initialPublicKeys.value(it.key()));
        }
    }
    for (auto it = initialChatKeys.cbegin(); it != initialChatKeys.cend(); ++it) {
        if (ZD_Chat *held = chat(it.key()))
            held->setKeys(it.value());
    }
    openPages();
}

// ---------------------------------------------------------------------------------------------
// The script

QList<FuzzScript::Step> steps;
int cursor = 0;
int modals = 0; // questions and menus open
// "!repeat": how often the next step runs, and which of its runs is running.
const int MostRepeats = 4096;
int repeats = 1;
int repetition = 0;
// A history page repeated within one step goes again as the text it went as first: building a
// page of thousands of records again costs the fuzzer more than the client its reading, and a
// repeated frame is the same frame.
QHash<QString, QString> repeatedPages;

// KORVAIN_FUZZ_TRACE=1: each step, question and menu on stderr, to follow a replayed input.
const bool tracing = qEnvironmentVariableIsSet("KORVAIN_FUZZ_TRACE");

void trace(const QString &what)
{
    if (tracing)
        fprintf(stderr, "fuzz_client: %*s%s\n", 2 * modals, "", qPrintable(what.left(160)));
}

struct Answer {
    bool given = false;
    int index = 0;
    QString text;
};

void runStep(const FuzzScript::Step &step);

// The steps up to the innermost question's answer run while it is open.
Answer runUntilAnswer()
{
    while (cursor < steps.size()) {
        const FuzzScript::Step &step = steps.at(cursor++);
        if (step.action && step.words.value(0) == QLatin1String("answer")) {
            trace(QStringLiteral("!") + step.words.join(QLatin1Char(' ')));
            return Answer{true, FuzzScript::number(step.words, 1),
                          step.words.mid(2).join(QLatin1Char(' '))};
        }
        {
            // What the client does with the frames of a question's steps is not the step's.
            const QScopedValueRollback<int> meanwhile(giving, -1);
            runStep(step);
        }
        checkContactRequests();
        checkGroupCall();
        checkGifts();
    }
    return Answer();
}

int pick(int index, int count)
{
    return ((index % count) + count) % count;
}

int answerDialog(QDialog &dialog)
{
    const QPointer<QDialog> open(&dialog);
    const auto *asked = qobject_cast<QMessageBox *>(&dialog);
    trace(QStringLiteral("question %1 \"%2\"")
              .arg(QString::fromLatin1(dialog.metaObject()->className()),
                   asked ? asked->text() : dialog.windowTitle()));
    ++questionsAsked;
    ++modals;
    const Answer answer = runUntilAnswer();
    --modals;
    if (!open || !answer.given)
        return QDialog::Rejected;
    if (auto *box = qobject_cast<QMessageBox *>(&dialog)) {
        const QList<QAbstractButton *> buttons = box->buttons();
        if (buttons.isEmpty())
            return QMessageBox::NoButton;
        return box->standardButton(buttons.at(pick(answer.index, buttons.size())));
    }
    // Nothing is written to or read from the disk.
    if (qobject_cast<QFileDialog *>(&dialog))
        return QDialog::Rejected;
    if (!answer.text.isEmpty()) {
        for (QLineEdit *edit : dialog.findChildren<QLineEdit *>())
            edit->setText(answer.text);
    }
    return pick(answer.index, 2) == 1 ? QDialog::Accepted : QDialog::Rejected;
}

QAction *answerMenu(QMenu &menu, const QPoint &)
{
    const QPointer<QMenu> open(&menu);
    QStringList texts;
    for (QAction *action : menu.actions())
        texts << action->text();
    trace(QStringLiteral("menu [%1]").arg(texts.join(QStringLiteral(", "))));
    ++modals;
    const Answer answer = runUntilAnswer();
    --modals;
    if (!open || !answer.given || answer.index < 0)
        return nullptr;
    QList<QAction *> entries;
    for (QAction *action : menu.actions()) {
        if (!action->isSeparator() && action->isEnabled() && action->isVisible() && !action->menu())
            entries << action;
    }
    return entries.isEmpty() ? nullptr : entries.at(pick(answer.index, entries.size()));
}

QString rest(const QStringList &words, int from)
{
    return words.mid(from).join(QLatin1Char(' '));
}

QString dialogDate()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The conversation's key of that version as the server holds it; empty when there is none.
QByteArray conversationKey(bool inChat, int id, int version)
{
    const TestServerState &state = server->state();
    if (inChat)
        return state.chatKeyTable.value(id).value(version);
    return state.dialogKeyTable.value(TestServerState::dialog(Alice, id)).value(version);
}

QString encrypted(const QString &text, const QByteArray &key)
{
    // A key nobody holds: the text does not open.
    return TestServerState::encryptedText(text, key.isEmpty() ? QByteArray(32, 'n') : key);
}

QJsonValue handedOverKey(bool inChat, int id, int version, int kind)
{
    switch (((kind % 7) + 7) % 7) {
    case 0:
        return newKeysForAlice.at(pick(version, newKeysForAlice.size()));
    case 1: {
        const QByteArray held = conversationKey(inChat, id, version);
        if (held.isEmpty())
            return newKeysForAlice.first();
        const TestServerState::Account *alice = server->state().findAccount(Login);
        return TestServerState::wrapKey(held, alice->publicKey);
    }
    case 2: {
        QByteArray noise(512, '\0');
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 131 + version * 7) & 0xff);
        return QString::fromLatin1(noise.toBase64());
    }
    case 3:
        return QStringLiteral("c2hvcnQ=");
    case 4:
        return QString();
    case 5:
        return keyForBob;
    default:
        return QJsonValue(QJsonValue::Null);
    }
}

// A hand-over entry's key as JSON text: its texts are Base64, which needs no escaping.
QByteArray keyText(const QJsonValue &key)
{
    return key.isString() ? '"' + key.toString().toLatin1() + '"' : QByteArrayLiteral("null");
}

// The records of a conversation as the server keeps them, newest last.
QVector<QJsonObject> records(bool inChat, int id)
{
    const TestServerState &state = server->state();
    if (inChat)
        return state.chatHistory.value(id);
    return state.dialogHistory.value(TestServerState::dialog(Alice, id));
}

// At most `count` (and at most `most`) of them, newest first.
QVector<QJsonObject> newest(bool inChat, int id, int count, int most = 200)
{
    QVector<QJsonObject> all = records(inChat, id);
    std::reverse(all.begin(), all.end());
    return all.mid(0, qBound(0, count, most));
}

int newestId(bool inChat, int id, int n)
{
    const QVector<QJsonObject> all = records(inChat, id);
    if (all.isEmpty())
        return n;
    return all.at(all.size() - 1 - pick(n, all.size())).value(QStringLiteral("msg_id")).toInt();
}

void serverFrame(const QStringList &words)
{
    using FuzzScript::jsonNumber;
    using FuzzScript::number;
    const QString what = words.value(0);
    // Only the server's records change while no frame can go.
    if (what != QLatin1String("history") && what != QLatin1String("keys") && !sendable())
        return;
    const bool inChat = words.value(1) == QLatin1String("c");
    // The conversation's id and where the step's own words begin. The frames take their
    // numbers as the words give them, limits included (FuzzScript::jsonNumber).
    const int id = inChat ? number(words, 2) : 0;
    const QJsonValue chatId = jsonNumber(words, 2);
    const int at = inChat ? 3 : 2;
    TestServerState &state = server->state();
    const qint64 now = QDateTime::currentSecsSinceEpoch();

    if (what == QLatin1String("msg")) {
        if (takeMessages(1, rest(words, at + 2).size()) == 0)
            return;
        const int from = number(words, at);
        const int version = number(words, at + 1);
        const QByteArray key = conversationKey(inChat, inChat ? id : from, version);
        QJsonObject frame{{"command", inChat ? "chat_msg" : "newmsg"},
                          {"from", jsonNumber(words, at)},
                          {"to", Alice},
                          {"msg_id", state.takeMessageId()},
                          {"receivedtime", now},
                          {"key_version", jsonNumber(words, at + 1)},
                          {"crypted", 1},
                          {"readed", 0},
                          {"msg", encrypted(rest(words, at + 2), key)}};
        if (inChat)
            frame.insert("chat_id", chatId);
        send(frame);
    } else if (what == QLatin1String("flood")) {
        const int from = number(words, at);
        // A message's text is laid out in one piece, in time that grows with it: at most the
        // 64 Ki characters of the longest text the client's own field sends.
        const int bytes = qBound(0, number(words, at + 2), 128 << 10);
        const int count = takeMessages(qBound(0, number(words, at + 1), 4096), bytes / 2);
        const QString text = encrypted(QString(bytes / 2, QLatin1Char('f')),
                                       conversationKey(inChat, inChat ? id : from, 1));
        {
            // They come together.
            const QScopedValueRollback<bool> together(burst, true);
            for (int i = 0; i < count && connected(); ++i) {
                QJsonObject frame{{"command", inChat ? "chat_msg" : "newmsg"},
                                  {"from", jsonNumber(words, at)},
                                  {"to", Alice},
                                  {"msg_id", state.takeMessageId()},
                                  {"receivedtime", now},
                                  {"key_version", 1},
                                  {"crypted", 1},
                                  {"msg", text}};
                if (inChat)
                    frame.insert("chat_id", chatId);
                send(frame);
            }
        }
        quiet(0);
    } else if (what == QLatin1String("gk")) {
        const int from = number(words, at);
        const int count = qBound(0, number(words, at + 2), 100000);
        // A repeated hand-over takes the next block of versions each time.
        const int first = number(words, at + 1) + repetition * count;
        const int kind = number(words, at + 3);
        QJsonObject frame{{"command", inChat ? "chat_gk_sent" : "gk_sent"},
                          {"from", jsonNumber(words, at)},
                          {"to", Alice},
                          {"msg_id", state.takeMessageId()},
                          {"receivedtime", now},
                          {"keys", QJsonObject()}};
        if (inChat)
            frame.insert("chat_id", chatId);
        // Written as text: a QJsonObject takes each of a hundred thousand keys in time that
        // grows with the keys it holds. At most 16 MiB of entries: the client holds a frame in
        // several forms at once, ASan's quarantine keeps them, and an input may add 1 GiB.
        // Appended piece by piece: the fuzzer's own building is no part of what is measured.
        QByteArray keys = "{";
        const QByteArray date = (inChat ? QString::number(now) : dialogDate()).toLatin1();
        keys.reserve(qMin(count, 1 << 16) * 64);
        for (int version = first; version < first + count && keys.size() < (16 << 20);
             ++version) {
            if (keys.size() > 1)
                keys += ',';
            keys += '"';
            keys += QByteArray::number(version);
            keys += "\":{\"date\":\"";
            keys += date;
            keys += "\",\"key\":";
            keys += keyText(handedOverKey(inChat, inChat ? id : from, version, kind));
            keys += '}';
            if ((version - first) % 4096 == 0)
                beat();
        }
        keys += '}';
        QByteArray text = QJsonDocument(frame).toJson(QJsonDocument::Compact);
        text.replace("\"keys\":{}", "\"keys\":" + keys);
        sendText(FuzzScript::exactNumbers(QString::fromLatin1(text)));
    } else if (what == QLatin1String("gkreq")) {
        QJsonObject frame{{"command", inChat ? "chat_gk_request" : "dialog_gk_request"},
                          {"from", jsonNumber(words, at)},
                          {"to", Alice},
                          {"msg_id", state.takeMessageId()},
                          {"receivedtime", now}};
        if (inChat)
            frame.insert("chat_id", chatId);
        send(frame);
    } else if (what == QLatin1String("remove")) {
        const int peer = inChat ? id : number(words, at);
        const int messageId = newestId(inChat, peer, number(words, at + (inChat ? 0 : 1)));
        if (inChat)
            send({{"command", "remove_chat_msg_by_id"},
                  {"chat_id", chatId},
                  {"from", Bob},
                  {"msg_id", messageId}});
        else
            send({{"command", "remove_dialog_msg_by_id"},
                  {"from", jsonNumber(words, at)},
                  {"to", Alice},
                  {"msg_id", messageId},
                  {"receivedtime", now}});
    } else if (what == QLatin1String("cleared")) {
        if (inChat)
            send({{"command", "chat_history_cleared"}, {"chat_id", chatId}, {"from", Bob}});
        else
            // The server tells alice's sessions that she cleared it.
            send({{"command", "history_deleted"},
                  {"from", Alice},
                  {"user_id", jsonNumber(words, at)}});
    } else if (what == QLatin1String("page")) {
        const QString repeatedKey = words.join(QLatin1Char(' '));
        if (burst && repeatedPages.contains(repeatedKey)) {
            sendText(repeatedPages.value(repeatedKey));
            return;
        }
        const int peer = inChat ? id : number(words, at);
        QJsonArray page;
        for (const QJsonObject &record :
             newest(inChat, peer, number(words, at + (inChat ? 0 : 1)), 4096))
            page.append(inChat ? record : TestServerState::dialogRecordFor(Alice, record));
        const QJsonObject frame = inChat ? QJsonObject{{"command", "history_chat_recv"},
                                                       {"chat_id", chatId},
                                                       {"history", page}}
                                         : QJsonObject{{"command", "history_recv"},
                                                       {"user_id", jsonNumber(words, at)},
                                                       {"history", page}};
        const QString text = frameText(frame);
        if (burst)
            repeatedPages.insert(repeatedKey, text);
        sendText(text);
    } else if (what == QLatin1String("history")) {
        const int peer = inChat ? id : number(words, at);
        const int count = qBound(0, number(words, at + (inChat ? 0 : 1)), 4096);
        const QByteArray key = conversationKey(inChat, peer, 1);
        for (int i = 0; i < count; ++i, beat()) {
            QJsonObject record{{"type", "msg"},
                               {"key_version", 1},
                               {"crypted", 1},
                               {"readed", 0},
                               {"msg", encrypted(QStringLiteral("record %1").arg(i), key)}};
            if (inChat) {
                record.insert("from", Bob);
                state.addChatRecord(id, record);
            } else {
                state.addDialogRecord(peer, Alice, record);
            }
        }
    } else if (what == QLatin1String("read")) {
        const int peer = number(words, at);
        const int times = words.size() > at + 2 ? qBound(1, number(words, at + 2), 100000) : 1;
        QJsonArray ids;
        for (const QJsonObject &record : newest(false, peer, number(words, at + 1), 4096)) {
            for (int i = 0; i < times && ids.size() < 100000; ++i)
                ids.append(record.value(QStringLiteral("msg_id")));
        }
        // The peer read them.
        send({{"command", "chat.messages.wasRead"},
              {"payload", QJsonObject{{"user_id", jsonNumber(words, at)}, {"msg_ids", ids}}}});
    } else if (what == QLatin1String("chat")) {
        QJsonArray members;
        for (int i = 4; i < words.size(); ++i)
            members.append(jsonNumber(words, i));
        send({{"command", "chat_update"},
              {"chat", QJsonObject{{"id", jsonNumber(words, 1)},
                                   {"owner", jsonNumber(words, 2)},
                                   {"name", words.value(3)},
                                   {"users", members}}}});
    } else if (what == QLatin1String("members")) {
        const int known = qBound(0, number(words, 3), 4096);
        const int unknown = qBound(0, number(words, 4), 16384);
        QJsonArray members{Alice, Bob, 1003};
        for (int i = 0; i < known; ++i, beat()) {
            if (!memberAccounts.contains(i))
                memberAccounts.insert(i, state.addAccount(QStringLiteral("member%1").arg(i),
                                                          QStringLiteral("Member %1").arg(i),
                                                          QString()));
            members.append(memberAccounts.value(i));
        }
        if (number(words, 5) != 0) {
            for (int i = 0; i < known; ++i, beat())
                state.setContactEntry(
                    Alice, QJsonObject{{"id", memberAccounts.value(i)}, {"auth", "authed"}});
            const QScopedValueRollback<bool> refresh(loggingIn, true);
            WSClient::instance()->refreshContactList();
            waitForQuiet();
            trace(QStringLiteral("the list taken, the GUI thread held for %1 ms at most")
                      .arg(longestHeld.load()));
        }
        // Far above every account.
        for (int i = 0; i < unknown; ++i)
            members.append(1000000 + i);
        send({{"command", "chat_update"},
              {"chat", QJsonObject{{"id", jsonNumber(words, 1)},
                                   {"owner", jsonNumber(words, 2)},
                                   {"name", QStringLiteral("Members")},
                                   {"users", members}}}});
    } else if (what == QLatin1String("keys")) {
        const int peer = inChat ? id : number(words, at);
        const int count = qBound(0, number(words, at + (inChat ? 0 : 1)), 4096);
        if (inChat) {
            // New keys of the chat, wrapped for alice as she asks: 4096 versions at most.
            for (int i = 0; i < count && state.chatKeyTable.value(id).size() < 4096; ++i, beat())
                state.addChatKey(id, QStringLiteral("fuzz-planted-chat-key-%1")
                                         .arg(i, 10, 10, QLatin1Char('0'))
                                         .toLatin1());
        } else {
            // What the peer handed over through the server, as it was given.
            const QMap<int, QByteArray> table =
                state.dialogKeyTable.value(TestServerState::dialog(Alice, peer));
            const int newest = table.isEmpty() ? 0 : table.lastKey();
            QJsonObject &saved = state.dialogKeys[qMakePair(Alice, peer)];
            const int kind = number(words, at + 2);
            for (int version = newest + 1; version <= newest + count; ++version, beat())
                saved.insert(QString::number(version) + QStringLiteral("_v"),
                             QJsonObject{{"group_key", handedOverKey(false, peer, version, kind)},
                                         {"gdate", now}});
        }
    } else if (what == QLatin1String("unread")) {
        send({{"command", "unread_updated"},
              {"type", inChat ? "chat" : "user"},
              {"id", jsonNumber(words, 2)},
              {"count", jsonNumber(words, 3)}});
    } else if (what == QLatin1String("chatgone")) {
        send({{"command", "chat_removed"}, {"chat_id", jsonNumber(words, 1)}});
    } else if (what == QLatin1String("contact")) {
        const QString kind = words.value(1);
        const int contact = number(words, 2);
        const QSet<int> online{Alice};
        if (kind == QLatin1String("update"))
            send({{"command", "contact_update"},
                  {"contact", state.contactRecord(Alice, contact, online)}});
        else if (kind == QLatin1String("delete"))
            send({{"command", "contact_delete"},
                  {"id", jsonNumber(words, 2)},
                  {"from", jsonNumber(words, 2)}});
        else
            send({{"command", "status"}, {"id", jsonNumber(words, 2)}, {"status", kind}});
    } else if (what == QLatin1String("call")) {
        const QString kind = words.value(1);
        if (kind == QLatin1String("invite") || kind == QLatin1String("reject"))
            send({{"command", QStringLiteral("call_") + kind},
                  {"from", jsonNumber(words, 2)},
                  {"to", Alice},
                  {"invite_id", QStringLiteral("fuzz-call")},
                  {"msg_id", state.takeMessageId()},
                  {"receivedtime", now}});
        else if (kind == QLatin1String("ring"))
            send({{"command", "chatCall.Notification.Ringing"},
                  {"payload", QJsonObject{{"chat_id", jsonNumber(words, 2)},
                                          {"initiator_id", jsonNumber(words, 3)}}}});
        else
            send({{"command", "chatCall.Notification.Finished"},
                  {"payload", QJsonObject{{"chat_id", jsonNumber(words, 2)}}}});
    }
}

template <class T> T *named(QWidget *parent, const char *name)
{
    return parent ? parent->findChild<T *>(QLatin1String(name)) : nullptr;
}

void clickButton(QWidget *parent, const char *name)
{
    if (auto *button = named<QPushButton>(parent, name); button && button->isEnabled())
        button->click();
}

void showSettings(const QString &which)
{
    area()->sectionController()->setCurrent(area()->settingsId());
    auto *menu = area()->findChild<SettingsWidget *>();
    if (which == QLatin1String("security"))
        clickButton(menu, "security");
    else if (which == QLatin1String("language"))
        clickButton(menu, "choiceOfLanguage");
    else if (which == QLatin1String("calls"))
        clickButton(menu, "calls");
    else
        clickButton(menu, "account");
}

void showSection(int index)
{
    AppSectionController *controller = area()->sectionController();
    QQmlListProperty<AppSectionInfo> list = controller->list();
    const int count = list.count(&list);
    if (count > 0)
        controller->setCurrent(list.at(&list, pick(index, count))->id());
}

void contextMenuOn(QWidget *widget)
{
    if (!widget)
        return;
    const QPoint at(4, 4);
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at, widget->mapToGlobal(at));
    QCoreApplication::sendEvent(widget, &event);
}

// The uploads of a page, as its history holds them.
QSet<FileLoader *> loadersOn(QWidget *tab)
{
    ChatModel *model = historyOf(tab);
    QSet<FileLoader *> loaders;
    for (int row = 0; model && row < model->rowCount(); ++row) {
        for (BaseMessage *message : model->index(row).data().value<QVector<BaseMessage *>>()) {
            if (auto *file = dynamic_cast<UserFileMessage *>(message); file && file->loader)
                loaders.insert(file->loader);
        }
    }
    return loaders;
}

// Armed by "!sendfile ... drop": the connection drops once the file service has the upload,
// before its answer reaches the client.
bool dropAtUpload = false;

// A file of `bytes` (1 B to 64 KiB: the service keeps what it takes for the whole run) written
// into the sandbox, sent as the page's file button sends a picked one; the step lasts until its
// upload ended.
void sendFile(QWidget *shown, int bytes, bool dropping)
{
    auto *dialog = qobject_cast<UserMessageWidget *>(shown);
    auto *group = qobject_cast<ChatWidget *>(shown);
    if (!dialog && !group)
        return;
    const int size = qBound(1, bytes, 64 << 10);
    const QString path = QDir(qEnvironmentVariable("XDG_DATA_HOME"))
                             .filePath(QStringLiteral("fuzz-upload-%1.bin").arg(size));
    if (!QFileInfo::exists(path)) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(size, 'u')) != size)
            abort();
    }
    give(QStringLiteral("a file sent"),
         {dialog ? QStringLiteral("dialogFileSend") : QStringLiteral("chatFileSend")}, {});
    const QSet<FileLoader *> before = loadersOn(shown);
    const QScopedValueRollback<bool> drop(dropAtUpload, dropping && connected());
    if (dialog)
        dialog->sendFileByPath(path);
    else
        group->sendFileByPath(path);
    const QSet<FileLoader *> started = loadersOn(shown) - before;
    if (started.isEmpty())
        return;
    QPointer<FileLoader> loader(*started.begin());
    bool ended = false;
    const QMetaObject::Connection completed =
        QObject::connect(loader, &FileLoader::sgUploadComplete, loader, [&ended] { ended = true; });
    const QMetaObject::Connection failed =
        QObject::connect(loader, &FileLoader::sgInternalError, loader, [&ended] { ended = true; });
    runUntil([&ended, loader] { return ended || !loader; }, 60000);
    QObject::disconnect(completed);
    QObject::disconnect(failed);
}

void userAction(const QStringList &words)
{
    using FuzzScript::number;
    const QString what = words.value(0);
    const QString which = words.value(1);
    if (what == QLatin1String("menu")) {
        if (auto *button = named<QZDLabel>(page(which), "btn_combo_box"))
            emit button->clicked();
    } else if (what == QLatin1String("bubble")) {
        QWidget *shown = page(which);
        const QList<MessageWidget *> bubbles =
            shown ? shown->findChildren<MessageWidget *>() : QList<MessageWidget *>();
        if (bubbles.isEmpty())
            return;
        // Whichever entry is chosen, its frames tell: "Save to Favourites" sends one.
        give(QStringLiteral("a favourite saved"), {QStringLiteral("sendMsg")}, OwnKeyRequest);
        emit bubbles.at(pick(number(words, 2), bubbles.size()))
            ->customContextMenuRequested(QPoint(4, 4));
    } else if (what == QLatin1String("fieldmenu")) {
        contextMenuOn(field(which));
    } else if (what == QLatin1String("type")) {
        if (ZDTextEdit *edit = field(which)) {
            const QString unit = rest(words, 3).isEmpty() ? QStringLiteral("x") : rest(words, 3);
            const int count = qBound(0, number(words, 2), 100000);
            QString text = unit;
            while (text.size() < count)
                text += unit;
            const QPointer<ZDTextEdit> kept(edit);
            edit->setPlainText(count > 0 ? text.left(count) : unit);
            trace(kept ? QStringLiteral("field kept") : QStringLiteral("field gone"));
        }
    } else if (what == QLatin1String("send")) {
        if (ZDTextEdit *edit = field(which)) {
            // With no connection logged in nothing can go out: what was typed stays.
            const QString typed = edit->toPlainText().trimmed();
            const bool online = connected() && ServerParameters::instance()->isLoggedIn();
            const QPointer<ZDTextEdit> kept(edit);
            if (!typed.isEmpty()) {
                Gift &gift = give(QStringLiteral("a text sent"),
                                  qobject_cast<ChatWidget *>(page(which))
                                      ? QStringList{QStringLiteral("chatSendMsg")}
                                      : TextCarriers,
                                  {});
                gift.field = edit;
                gift.text = typed;
            }
            emit edit->sgReturnPressed();
            if (!online && !typed.isEmpty() && kept && kept->toPlainText().trimmed() != typed) {
                fprintf(stderr, "fuzz_client: a text sent with no connection left the field\n");
                abort();
            }
        }
    } else if (what == QLatin1String("open")) {
        ZDBaseChat *opened = user(Bob);
        if (which == QLatin1String("c"))
            opened = chat(DemoChat);
        else if (which == QLatin1String("carol"))
            opened = user(1003);
        else if (number(words, 1) != 0)
            opened = chat(number(words, 1));
        if (!opened)
            return;
        // Opened, or the user told why not: else whatever is typed next goes elsewhere.
        give(QStringLiteral("the opening of a conversation"), {}, KeyRequests).conversation =
            opened;
        conversations()->openChat(opened, false);
        area()->chats()->showConversation();
    } else if (what == QLatin1String("close")) {
        if (QWidget *shown = page(which))
            conversations()->closeUserTab(conversations()->tabs()->indexOf(shown));
    } else if (what == QLatin1String("section")) {
        showSection(number(words, 1));
    } else if (what == QLatin1String("settings")) {
        showSettings(which);
    } else if (what == QLatin1String("invite") || what == QLatin1String("searchcode")) {
        showSettings(QStringLiteral("account"));
        clickButton(area()->findChild<AccountWidget *>(),
                    what == QLatin1String("invite") ? "inviteNewTeam" : "userSearchCode");
    } else if (what == QLatin1String("sessionmenu")) {
        showSettings(QStringLiteral("security"));
        waitForQuiet();
        auto *list = named<ZDListWidget>(area()->findChild<SecurityWidget *>(), "listSesson");
        if (list && list->count() > 0)
            emit list->sgItemContextMenu(list->item(pick(number(words, 1), list->count())),
                                         QPoint(300, 200));
    } else if (what == QLatin1String("endsessions")) {
        showSettings(QStringLiteral("security"));
        waitForQuiet();
        clickButton(area()->findChild<SecurityWidget *>(), "clearSession");
    } else if (what == QLatin1String("filemenu")) {
        // On the files section's list, when it is shown ("!section 3").
        auto *browser = area()->findChild<FileSystem::FilesWidget *>();
        if (!browser || !browser->isVisible())
            return;
        auto *list = browser ? browser->findChild<ZDListWidget *>() : nullptr;
        if (list && list->count() > 0)
            emit list->sgItemContextMenu(list->item(pick(number(words, 1), list->count())),
                                         QPoint(300, 200));
    } else if (what == QLatin1String("groupcall")) {
        // Whatever the server answers, the user asked: it may ring the chat or join its call.
        groupCallAsked = true;
        if (auto *button = named<QZDLabel>(page(QStringLiteral("c")), "call_btn_chat"))
            emit button->clicked();
    } else if (what == QLatin1String("conference")) {
        QWidget *shown = page(which);
        auto *button = named<QZDLabel>(shown, "conf_btn_chat");
        auto *requests =
            shown ? shown->findChild<QNetworkAccessManager *>(QStringLiteral("conference_requests"))
                  : nullptr;
        if (!button || !requests)
            return;
        const int bytes = qBound(1, number(words, 3), 16 << 20);
        conference->setReply(
            qBound(0, number(words, 2), 599),
            QByteArray("https://meet.example/b/" + QByteArray(qMax(0, bytes - 23), 'q'))
                .left(bytes));
        bool answered = false;
        const QMetaObject::Connection taken = QObject::connect(
            requests, &QNetworkAccessManager::finished, requests, [&answered] { answered = true; });
        emit button->clicked();
        runUntil([&answered] { return answered; }, 30000);
        QObject::disconnect(taken);
    } else if (what == QLatin1String("sendfile")) {
        sendFile(page(which), number(words, 2), words.value(3) == QLatin1String("drop"));
    } else if (what == QLatin1String("editchat")) {
        area()->sectionController()->setCurrent(area()->chatsId());
        if (ZD_Chat *edited = chat(words.size() > 1 ? number(words, 1) : DemoChat))
            emit conversations()->sgEditChatRequest(edited);
    } else if (what == QLatin1String("savechat")) {
        // The editor shown, under the name given.
        for (ChatEditWidget *editor : area()->findChildren<ChatEditWidget *>()) {
            if (!editor->isVisible())
                continue;
            if (words.size() > 1)
                editor->nameEdit()->setText(rest(words, 1));
            Gift &gift = give(QStringLiteral("a chat's save"), {QStringLiteral("chatSave")},
                              PublicKeyRequests);
            gift.editor = editor;
            gift.text = editor->nameEdit()->text().trimmed();
            gift.members = memberIds(editor->picker()->selectedIds());
            editor->createChat();
            break;
        }
    }
}

void runOnce(const FuzzScript::Step &step);

void runStep(const FuzzScript::Step &step)
{
    if (step.action && step.words.value(0) == QLatin1String("repeat")) {
        repeats = qBound(1, FuzzScript::number(step.words, 1), MostRepeats);
        return;
    }
    // Frames are what a peer or the server may repeat; the user's steps and the server's
    // records run once.
    static const QStringList framesSent{"msg",     "flood", "gk",     "gkreq", "remove",
                                        "cleared", "page",  "read",   "chat",  "chatgone",
                                        "contact", "call",  "unread", "broken"};
    const int times = std::exchange(repeats, 1);
    if (times == 1 || (step.action && !framesSent.contains(step.words.value(0)))) {
        runOnce(step);
        return;
    }
    {
        const QScopedValueRollback<bool> together(burst, true);
        // Past the input's bound, or with the connection down, nothing more can arrive: nor is
        // it built.
        for (int i = 0; i < times && sendable(); ++i, beat()) {
            repetition = i;
            runOnce(step);
        }
        repetition = 0;
        repeatedPages.clear();
    }
    quiet(0);
}

void runOnce(const FuzzScript::Step &step)
{
    trace((step.action ? QStringLiteral("!") + step.words.join(QLatin1Char(' ')) : step.frame) +
          (deliveries > 0 ? QStringLiteral("   (inside a delivery)") : QString()));
    // What the client sends counts for this step alone.
    const QScopedValueRollback<int> counted(messagesThisStep, 0);
    if (!step.action) {
        if (!sendable())
            return;
        // A frame that is no command costs a new log-in (the client ends the connection as a
        // protocol error): only "!broken" sends one, so that a mutated frame stays a frame.
        const QJsonObject json = QJsonDocument::fromJson(step.frame.toUtf8()).object();
        if (json.value(QLatin1String("command")).isString())
            sendText(step.frame);
        return;
    }
    const QStringList &words = step.words;
    const QString what = words.value(0);
    if (what == QLatin1String("drop")) {
        server->dropConnection();
        runUntil([] { return !connected(); }, 10000);
        settle();
    } else if (what == QLatin1String("reconnect")) {
        // The alert is out of reach while a question is open.
        if (modals == 0 && deliveries == 0)
            ensureSession();
    } else if (what == QLatin1String("broken")) {
        sendText(rest(words, 1));
    } else if (what == QLatin1String("wait")) {
        QEventLoop loop;
        QTimer::singleShot(qBound(0, FuzzScript::number(words, 1), 1000), &loop,
                           &QEventLoop::quit);
        loop.exec();
    } else if (what == QLatin1String("mute") || what == QLatin1String("reply")) {
        const QString command = words.value(1);
        const QJsonObject reply = QJsonDocument::fromJson(rest(words, 2).toUtf8()).object();
        server->setHandler(command, [reply](const KorvainTestServer::Frame &frame) {
            if (reply.isEmpty())
                return;
            // A reply goes to the request it answers.
            QJsonObject answer = reply;
            for (const char *key : {"action_id", "actionId"}) {
                if (frame.object.contains(QLatin1String(key)) && !answer.contains(QLatin1String(key)))
                    answer.insert(QLatin1String(key), frame.object.value(QLatin1String(key)));
            }
            server->sendJson(answer, frame.connection);
        });
        changedCommands << command;
    } else if (QStringList{"msg", "flood", "gk", "gkreq", "keys", "remove", "cleared", "page",
                           "history", "read", "chat", "members", "chatgone", "contact", "call",
                           "unread"}
                   .contains(what)) {
        serverFrame(words);
    } else if (what == QLatin1String("connect")) {
        if (modals == 0 && deliveries == 0 && offlineOnPage())
            connectHoldingLogIn();
    } else if (modals == 0 && (inSession() || (unloggedOnPage() && canDoOffline(what)))) {
        const QScopedValueRollback<int> step(giving, -1);
        userAction(words);
        waitForQuiet();
    }
}

// ---------------------------------------------------------------------------------------------
// Start

void sandboxDesktop()
{
    // No system or session bus, no sound server: nothing outside the process is reached.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/korvain-fuzz-bus");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/korvain-fuzz-bus");
    // The call windows' tones go through GStreamer's player as in the program, with the
    // plug-ins that decode and none that plays.
    const QByteArray plugins = qgetenv("XDG_CACHE_HOME") + "/gstreamer-plugins";
    QDir().mkpath(QFile::decodeName(plugins));
    for (const char *plugin :
         {"coreelements", "playback", "typefindfunctions", "audioparsers", "mpg123", "id3demux",
          "wavparse", "audioconvert", "audioresample", "volume", "app", "autodetect"}) {
        const QString name = QStringLiteral("libgst%1.so").arg(QLatin1String(plugin));
        QFile::link(QStringLiteral(KORVAIN_GST_PLUGIN_DIR "/") + name,
                    QFile::decodeName(plugins) + QLatin1Char('/') + name);
    }
    qputenv("GST_PLUGIN_SYSTEM_PATH_1_0", plugins);
    qputenv("GST_PLUGIN_PATH_1_0", plugins);
    qputenv("GST_REGISTRY_1_0", plugins + "/registry.bin");
    qputenv("PULSE_SERVER", "unix:/nonexistent/korvain-fuzz-pulse");
    qputenv("QT_QUICK_BACKEND", "software");
    qputenv("KORVAIN_GUARD_KEY", "KorvainFuzzClient_" + QByteArray::number(getpid()));
}

QString readFixture(const QString &name)
{
    QFile file(QStringLiteral(KORVAIN_FIXTURES "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        abort();
    return QString::fromLatin1(file.readAll());
}

void prepareKeys()
{
    const QString alice = readFixture(QStringLiteral("keys/alice.pub.pem"));
    for (const char *key : {"fuzz-key-one-for-alice-000000001", "fuzz-key-two-for-alice-000000002",
                            "fuzz-key-three-for-alice-0000003", "fuzz-key-four-for-alice-00000004"})
        newKeysForAlice << TestServerState::wrapKey(QByteArray(key), alice);
    keyForBob = TestServerState::wrapKey(QByteArray("fuzz-key-for-bob-only-0000000005"),
                                         readFixture(QStringLiteral("keys/bob.pub.pem")));
    if (newKeysForAlice.contains(QString()) || keyForBob.isEmpty())
        abort();
}

void logIn()
{
    KorvainSettings::Settings *settings = KorvainSettings::Settings::instance();
    settings->addServer(server->address());
    settings->setLastConnectedServer(QStringLiteral("wss://") + server->address());
    window = new MainWindow;
    window->resize(1000, 700);
    window->show();
    QApplication::setActiveWindow(window);
    // The last server is connected at once and greets; the log-in page shows.
    runUntil([] { return connected() && window->currentPage() == window->authorisationPage(); },
             120000);
    if (!ensureSession()) {
        fprintf(stderr, "fuzz_client: no log-in\n");
        abort();
    }
    openPages();
    ContactList *list = ContactList::instance();
    for (ZD_User *held : list->users()) {
        initialUserKeys.insert(held->id(), held->keys());
        initialPublicKeys.insert(held->id(), held->publicKey());
    }
    for (ZD_Chat *held : list->chats())
        initialChatKeys.insert(held->id(), held->keys());
    initialState = server->state();
}

// At the end of the run everything goes as the program lets it go, so that what the leak check
// finds afterwards is a leak. It runs at exit before the destructors of Qt's process-wide
// objects made during the run (a media player's service among them): it is registered once the
// window is made, for a run that takes no input (a merge, a missing corpus), and again after
// every input, and the latest registration runs first.
void tearDown()
{
    if (!window)
        return;
    ModalHooks::setDialogAnswerer({});
    ModalHooks::setMenuAnswerer({});
    WSClient::instance()->stop();
    delete window;
    window = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ContactList::instance()->clearAtLogout();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete server;
    server = nullptr;
    delete conference;
    conference = nullptr;
    delete files;
    files = nullptr;
    delete Application::Get();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSandbox::start(argc, argv, "fuzz-client", true);
    sandboxDesktop();
    QCoreApplication::setOrganizationName(QLatin1String(BuiltIns::OrganisationName));
    QCoreApplication::setApplicationVersion(QStringLiteral("3.8.7"));
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\n*.warning=false\n"
                                                    "korvain.calls.audio.output=false"));
    Application::registerQmlTypes();
    new Application;

    // The call legs take alice's pair instead of a fresh RSA-4096 pair each.
    const Calls::RsaKeyStorage::RsaKeyPair pair{readFixture("keys/alice.pub.pem").toLatin1(),
                                                readFixture("keys/alice.pem").toLatin1()};
    Calls::RsaKeyStorage::setGeneratorForTesting([pair] { return pair; });
    prepareKeys();

    server = new KorvainTestServer;
    conference = new ConferenceService(false);
    if (!server->state().load(KorvainTestServer::fixturePath(QStringLiteral("demo.json"))) ||
        !server->listen() || !conference->listen())
        abort();
    // The pages made after the log-in offer the conference button.
    server->state().config.insert(QStringLiteral("BBB_URL"), conference->baseUrl());
    files = new FileService;
    files->setSessionLookup(
        [](const QByteArray &session) { return server->sessionAccount(session); });
    if (!files->listen())
        abort();
    server->state().config.insert(QStringLiteral("FILES_URL"), files->filesUrl());
    QObject::connect(files, &FileService::requestAnswered, files,
                     [](const FileService::Request &request) {
                         if (!dropAtUpload || request.query(QStringLiteral("action")) !=
                                                  QLatin1String("file_upload"))
                             return;
                         // At once, on both ends: the client takes the answer after it.
                         dropAtUpload = false;
                         server->dropConnection();
                         if (clientSocket)
                             clientSocket->abort();
                     });
    server->setSpeaksProtocol(true);
    server->setRecordFrames(false);
    QObject::connect(server, &KorvainTestServer::frameReceived, server,
                     [](const KorvainTestServer::Frame &frame) {
                         if (frame.connection != server->latestConnection())
                             return;
                         ++serverReceived;
                         loginAsked = loginAsked || frame.command == QLatin1String("login");
                         if (isRequest(frame.command))
                             requestsInFlight = qMax(0, requestsInFlight - 1);
                     });
    WSClient *client = WSClient::instance();
    // The server in this process answers a log-in at once: a reply an input kept back ends its
    // wait within the few seconds the harness gives a log-in, not the minute a slow link needs.
    client->setLoginTimeout(5000);
    client->setFrameTap([](const QString &frame) {
        const QString command = frame.left(frame.indexOf(QLatin1Char('=')));
        noteGiftFrame(command, frame, WSClient::instance()->isOnline());
        if (!connected())
            return;
        ++clientSent;
        contactsAsked += command == QLatin1String("getContact") ? 1 : 0;
        if (isRequest(command) && ++requestsInFlight > MostRequestsInFlight && !loggingIn) {
            fprintf(stderr, "fuzz_client: %d requests on their way to the server, the last %s\n",
                    requestsInFlight, qPrintable(command));
            abort();
        }
        if (isGroupCallStart(command) && !groupCallAsked) {
            fprintf(stderr, "fuzz_client: %s went out, no step having asked for a group call\n",
                    qPrintable(command));
            abort();
        }
        if (isMessage(command) && ++messagesThisStep > MostMessagesPerStep && !loggingIn) {
            fprintf(stderr, "fuzz_client: one step made the client send %d messages\n",
                    messagesThisStep);
            abort();
        }
        if (loggingIn || command != QLatin1String("getContactList"))
            return;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        listRequests << now;
        while (listRequests.first() < now - ListWindow)
            listRequests.removeFirst();
        if (listRequests.size() > MostListRequests) {
            fprintf(stderr, "fuzz_client: %d contact lists asked for within %lld ms\n",
                    int(listRequests.size()), ListWindow);
            abort();
        }
    });
    QObject::connect(client, &WSClient::connected, client, attachSocket);
    QObject::connect(client, &WSClient::contactListReceived, client, [] { listTaken = true; });
    QObject::connect(client, &WSClient::response, client, [](const QJsonObject &json) {
        if (json.value(QLatin1String("command")).toString() == QLatin1String("fuzz.sync"))
            lastSync = qMax(lastSync, json.value(QLatin1String("n")).toInt());
    });
    // Nothing is opened outside the process, whatever the answers.
    static UrlSink nowhere;
    for (const char *scheme : {"file", "http", "https", "mailto"})
        QDesktopServices::setUrlHandler(QLatin1String(scheme), &nowhere, "open");
    ModalHooks::setDialogAnswerer(answerDialog);
    ModalHooks::setMenuAnswerer(answerMenu);
    logIn();
    std::atexit(tearDown);
    startWatchdog();
    return 0;
}

namespace {

// One action line of the script scaled: one of its numbers multiplied by 4 to 1024, or a
// "!repeat" of 4 to 256 put in front of it. False when the script has no action.
bool scaleStep(std::string &script, std::minstd_rand &random)
{
    std::vector<size_t> starts;
    for (size_t at = 0; at < script.size(); at = script.find('\n', at) + 1) {
        if (script[at] == '!')
            starts.push_back(at);
        if (script.find('\n', at) == std::string::npos)
            break;
    }
    if (starts.empty())
        return false;
    const size_t start = starts[random() % starts.size()];
    const size_t end = std::min(script.find('\n', start), script.size());
    const long factor = 4L << (random() % 9);
    std::vector<std::pair<size_t, size_t>> numbers;
    for (size_t at = start; at < end;) {
        const size_t digits = script.find_first_not_of("0123456789", at);
        const size_t stop = std::min(digits == std::string::npos ? end : digits, end);
        if (stop > at && script[at - 1] == ' ')
            numbers.emplace_back(at, stop - at);
        at = std::max(stop, at) + 1;
    }
    if (!numbers.empty() && random() % 2) {
        const auto number = numbers[random() % numbers.size()];
        const long value =
            std::stol(script.substr(number.first, std::min<size_t>(number.second, 9)));
        script.replace(number.first, number.second, std::to_string(std::max(1L, value) * factor));
    } else {
        script.insert(start, "!repeat " + std::to_string(std::min(factor, 256L)) + "\n");
    }
    return true;
}

} // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize,
                                          unsigned int seed)
{
    std::minstd_rand random(seed);
    if (random() % 2 == 0) {
        std::string script(reinterpret_cast<const char *>(data), size);
        if (scaleStep(script, random) && script.size() <= maxSize) {
            memcpy(data, script.data(), script.size());
            return script.size();
        }
    }
    return LLVMFuzzerMutate(data, size, maxSize);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    gifts.clear();
    resetWorld();
    steps = FuzzScript::read(data, size);
    cursor = 0;
    repeats = 1;
    inputBytes = 0;
    inputMessages = 0;
    inputText = 0;
    contactsAsked = 0;
    watch(true);
    const qint64 growth = AllocationCount::peakGrowth([] {
        while (cursor < steps.size()) {
            const FuzzScript::Step &step = steps.at(cursor++);
            if (!step.action || step.words.value(0) != QLatin1String("answer"))
                runStep(step);
            checkContactRequests();
            checkGroupCall();
            checkGifts();
        }
        waitForQuiet();
        checkContactRequests();
        checkGroupCall();
        checkGifts();
        // What the input asked for is answered within it, at its cost.
        finishContactRequests();
    });
    trace(QStringLiteral("the GUI thread was held for %1 ms at most; %2 contact records asked for; "
                         "%3 MiB held at most")
              .arg(longestHeld.load())
              .arg(contactsAsked)
              .arg(growth >> 20));
    watch(false);
    if (growth < 0) {
        fprintf(stderr, "fuzz_client: what the input asks the allocator for is not counted\n");
        abort();
    }
    if (growth > MostGrowth) {
        fprintf(stderr, "fuzz_client: one input held %lld MiB at once of what it asked for\n",
                static_cast<long long>(growth >> 20));
        abort();
    }
    std::atexit(tearDown);
    return 0;
}

#include "fuzz_client.moc"
