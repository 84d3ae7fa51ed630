// A question or menu open on a conversation page while a peer's notification arrives: a message
// that builds the bubble's row again, key hand-overs that build the page again or store nothing.
// The client survives (the sanitizers watch every free) and does only what the user confirmed on
// a page that is still there.
#include "SandboxTestMain.h"

#include "ChatFixtures.h"

#include "chat/MessageWidget.h"
#include "ui/widgets/ZDTextEdit.h"

#include <QContextMenuEvent>
#include <QLabel>

using namespace groupchat;
using KeyTable = QHash<int, QByteArray>;

namespace {

const int BorisId = 6; // a member of the chat who does not own it
const QByteArray ForgedV2("a-key-the-owner-never-made-0042!");
const QByteArray KeyV4("key-version-four-from-the-peer04");

QJsonObject keyEntry(const QByteArray &key)
{
    return QJsonObject{{"date", "2024-06-01 12:00:00"},
                       {"key", QString::fromLatin1(wrapFor(AlicePubFile, key))}};
}

QJsonObject dialogHandOver(const QJsonObject &keys)
{
    return QJsonObject{
        {"command", "gk_sent"},       {"from", AnnaId}, {"to", OwnId}, {"msg_id", 61},
        {"receivedtime", 1718000500}, {"keys", keys}};
}

QJsonObject chatHandOver(int from, const QJsonObject &keys)
{
    return QJsonObject{{"command", "chat_gk_sent"},
                       {"chat_id", ProjectId},
                       {"from", from},
                       {"to", OwnId},
                       {"msg_id", 70},
                       {"receivedtime", 1718000400},
                       {"keys", keys}};
}

// Frames other than read receipts, in the order sent.
QStringList sentBesidesReceipts(const QStringList &frames)
{
    QStringList sent;
    for (const QString &frame : frames) {
        if (!frame.startsWith(QLatin1String("sendReaded")))
            sent << frame.section(QLatin1Char('='), 0, 0);
    }
    return sent;
}

} // namespace

class TestOpenQuestions : public QObject {
    Q_OBJECT
    Fixture fixture;

    // The page of the row's conversation, opened in front with the keys given.
    QWidget *openPage(bool chatPage, const KeyTable &keys)
    {
        if (chatPage)
            return openGroup(fixture, ProjectId, keys);
        return fixture.openDialog(AnnaId, keys);
    }

    QWidget *currentPage(bool chatPage) const
    {
        if (chatPage)
            return fixture.window()->chatPage(chat(ProjectId));
        return fixture.window()->userPage(fixture.user(AnnaId));
    }

private slots:
    void init() { fixture.start(); }
    void cleanup() { fixture.stop(); }

    void aMessageUnderTheBubblesMenu_data();
    void aMessageUnderTheBubblesMenu();
    void handOvers_data();
    void aHandOverUnderTheDeleteQuestion_data() { handOvers_data(); }
    void aHandOverUnderTheDeleteQuestion();
    void aHandOverUnderTheFieldsMenu_data() { handOvers_data(); }
    void aHandOverUnderTheFieldsMenu();
    void aHandOverUnderTheTooLongNotice_data() { handOvers_data(); }
    void aHandOverUnderTheTooLongNotice();
};

void TestOpenQuestions::aMessageUnderTheBubblesMenu_data()
{
    QTest::addColumn<QString>("peer");
    QTest::addColumn<bool>("kept");
    QTest::newRow("nothing comes") << QString() << true;
    QTest::newRow("the peer writes again") << "writes" << true;
    QTest::newRow("the peer deletes it") << "deletes" << false;
}

// The peer's last message has its menu open, and the peer writes once more: the new message
// joins the row and the bubble, its menu and the choice made in it stay. The peer deletes it:
// the menu goes with its bubble and nothing is chosen.
void TestOpenQuestions::aMessageUnderTheBubblesMenu()
{
    QFETCH(QString, peer);
    QFETCH(bool, kept);
    UserMessageWidget *page = fixture.openDialog(AnnaId);
    inject(textRecord(90, QStringLiteral("первое"), KeyV1, 1));
    settle();
    MessageWidget *found = nullptr;
    for (MessageWidget *bubble : page->findChildren<MessageWidget *>()) {
        for (QLabel *label : bubble->findChildren<QLabel *>())
            found = label->text().contains(QStringLiteral("первое")) ? bubble : found;
    }
    QVERIFY(found);
    const QPointer<MessageWidget> bubble(found);
    fixture.frames.clear();

    bool bubbleKept = true;
    ModalHooks::setMenuAnswerer([&](QMenu &menu, const QPoint &) -> QAction * {
        QAction *keep = nullptr;
        for (QAction *action : menu.actions())
            keep = action->text() == QStringLiteral("В избранное") ? action : keep;
        if (peer == QLatin1String("writes"))
            inject(textRecord(91, QStringLiteral("второе"), KeyV1, 1));
        else if (peer == QLatin1String("deletes"))
            inject(QJsonObject{{"command", "remove_dialog_msg_by_id"},
                               {"from", AnnaId},
                               {"to", OwnId},
                               {"msg_id", 90}});
        settle();
        bubbleKept = bubble;
        // The user's choice, made on what was on the screen.
        return keep;
    });
    emit bubble->customContextMenuRequested(QPoint(4, 4));
    settle();

    QCOMPARE(bubbleKept, kept);
    QCOMPARE(shownTexts(page->chatModel()).contains(QStringLiteral("второе")),
             peer == QLatin1String("writes"));
    QCOMPARE(shownTexts(page->chatModel()).contains(QStringLiteral("первое")), kept);
    // A note to the favourites starts with the account's key; nothing once the menu went.
    QCOMPARE(sentBesidesReceipts(fixture.frames).isEmpty(), !kept);
}

void TestOpenQuestions::handOvers_data()
{
    QTest::addColumn<bool>("chatPage");
    QTest::addColumn<KeyTable>("held");
    QTest::addColumn<QJsonObject>("notification");
    QTest::addColumn<bool>("rebuilt");

    const KeyTable dialogKeys{{1, KeyV1}, {3, KeyV3}};
    QTest::newRow("gk_sent, no keys")
        << false << dialogKeys << dialogHandOver(QJsonObject()) << false;
    QTest::newRow("gk_sent, a key held already")
        << false << dialogKeys << dialogHandOver({{"1", keyEntry(KeyV1)}}) << false;
    QTest::newRow("gk_sent, a new key")
        << false << dialogKeys << dialogHandOver({{"4", keyEntry(KeyV4)}}) << true;
    QTest::newRow("chat_gk_sent, another key for a held version")
        << true << KeyTable{{1, ChatKeyV1}, {2, ChatKeyV2}}
        << chatHandOver(BorisId, {{"2", keyEntry(ForgedV2)}}) << false;
    QTest::newRow("chat_gk_sent, an older key")
        << true << KeyTable{{2, ChatKeyV2}} << chatHandOver(AnnaId, {{"1", keyEntry(ChatKeyV1)}})
        << true;
}

// "Очистить переписку" from the page's menu, and its question open while the hand-over comes: a
// page built again takes the question with it, and the yes given to it clears nothing; a page
// that stays keeps its question, and the yes clears the history.
void TestOpenQuestions::aHandOverUnderTheDeleteQuestion()
{
    QFETCH(bool, chatPage);
    QFETCH(KeyTable, held);
    QFETCH(QJsonObject, notification);
    QFETCH(bool, rebuilt);

    const QPointer<QWidget> page = openPage(chatPage, held);
    QVERIFY(page);
    fixture.frames.clear();
    const int clearEntry = chatPage ? 4 : 2;
    ModalHooks::setMenuAnswerer([clearEntry](QMenu &menu, const QPoint &) -> QAction * {
        for (QAction *action : menu.actions()) {
            if (action->data().toInt() == clearEntry)
                return action;
        }
        return nullptr;
    });
    bool asked = false;
    bool pageWentWhileAsked = false;
    ModalHooks::setDialogAnswerer([&](QDialog &dialog) {
        asked = qobject_cast<QMessageBox *>(&dialog) != nullptr;
        inject(notification);
        settle();
        pageWentWhileAsked = !page;
        return int(QMessageBox::Yes);
    });
    emit page->findChild<QZDLabel *>(QStringLiteral("btn_combo_box"))->clicked();
    settle();

    QVERIFY(asked);
    QCOMPARE(pageWentWhileAsked, rebuilt);
    QVERIFY(currentPage(chatPage));
    const QString clear =
        chatPage ? QStringLiteral("clearChatHistory") : QStringLiteral("deleteHistory");
    QCOMPARE(fixture.take(clear).size(), rebuilt ? 0 : 1);
}

// The text field's own menu open while the hand-over comes: it goes with a page built again,
// once, and chooses nothing; on a page that stays, its entry does what it says.
void TestOpenQuestions::aHandOverUnderTheFieldsMenu()
{
    QFETCH(bool, chatPage);
    QFETCH(KeyTable, held);
    QFETCH(QJsonObject, notification);
    QFETCH(bool, rebuilt);

    const QPointer<QWidget> page = openPage(chatPage, held);
    QVERIFY(page);
    const QPointer<ZDTextEdit> field = page->findChild<ZDTextEdit *>(QStringLiteral("text_field"));
    QVERIFY(field);
    field->setPlainText(QStringLiteral("черновик"));
    bool fieldWentWhileOpen = false;
    ModalHooks::setMenuAnswerer([&](QMenu &menu, const QPoint &) -> QAction * {
        QAction *selectAll = menu.findChild<QAction *>(QStringLiteral("select-all"));
        inject(notification);
        settle();
        fieldWentWhileOpen = !field;
        return selectAll;
    });
    const QPoint at(4, 4);
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at, field->mapToGlobal(at));
    QCoreApplication::sendEvent(field, &event);
    settle();

    QCOMPARE(fieldWentWhileOpen, rebuilt);
    QCOMPARE(!page, rebuilt);
    if (!rebuilt)
        QCOMPARE(field->textCursor().selectedText(), QStringLiteral("черновик"));
}

// A text past the field's limit is cut, and its notice is open while the hand-over comes: a page
// built again takes the field and its notice along; on a page that stays the field keeps the
// cut text.
void TestOpenQuestions::aHandOverUnderTheTooLongNotice()
{
    QFETCH(bool, chatPage);
    QFETCH(KeyTable, held);
    QFETCH(QJsonObject, notification);
    QFETCH(bool, rebuilt);

    const QPointer<QWidget> page = openPage(chatPage, held);
    QVERIFY(page);
    const QPointer<ZDTextEdit> field = page->findChild<ZDTextEdit *>(QStringLiteral("text_field"));
    QVERIFY(field);
    QStringList notices;
    bool fieldWentWhileOpen = false;
    ModalHooks::setDialogAnswerer([&](QDialog &dialog) {
        notices << static_cast<QMessageBox &>(dialog).text();
        // The notice belongs to the field.
        if (dialog.parentWidget() != field)
            notices << QStringLiteral("not the field's");
        inject(notification);
        settle();
        fieldWentWhileOpen = !field;
        return int(QMessageBox::Ok);
    });
    field->setPlainText(QString(ZDTextEdit::maxTextLength + 10, QLatin1Char('a')));
    QTRY_COMPARE(notices.size(), 1);
    settle();

    QCOMPARE(notices.first(), QStringLiteral("Превышен максимальный объем текста.\n"
                                             "Воспользуйтесь отправкой файла"));
    QCOMPARE(fieldWentWhileOpen, rebuilt);
    QCOMPARE(!page, rebuilt);
    if (!rebuilt)
        QCOMPARE(field->toPlainText().size(), ZDTextEdit::maxTextLength);
}

KORVAIN_SANDBOXED_TEST_MAIN(TestOpenQuestions)
#include "tst_openquestions.moc"
