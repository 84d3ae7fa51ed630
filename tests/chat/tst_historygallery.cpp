// Pictures of every kind of history row, own and peer, in a dialog, a group chat and the
// account's dialog with itself, at 700 and 900 px, with and without answer buttons, and both
// placeholders, in Russian and in English. Written under the build tree (gallery/) to be looked
// at; the test checks that every row of each scene was drawn.
#include "SandboxTestMain.h"

#include "app/ServerParameters.h"
#include "app/Settings.h"
#include "chat/ChatModel.h"
#include "chat/ChatView.h"
#include "chat/ContentsWidget.h"
#include "chat/SystemCallMessage.h"
#include "chat/SystemChatUpdateMessage.h"
#include "chat/SystemContactDeleteMessage.h"
#include "chat/SystemContactUpdateMessage.h"
#include "chat/SystemGkRequestMessage.h"
#include "chat/SystemGkSentMessage.h"
#include "chat/SystemSubscribeAnswerMessage.h"
#include "chat/SystemSubscribeRequestMessage.h"
#include "chat/SystemUndecryptedMessage.h"
#include "chat/UnknownMessage.h"
#include "chat/UserSdMessage.h"
#include "chat/UserSimpleMessage.h"
#include "contacts/ZD_User.h"

#include <QDir>
#include <QTranslator>

#include <memory>

namespace {

// Sender ids. initTestCase registers Me as the account's own id, which makes a row own or peer;
// the other two only have to differ from it and from each other.
const int Me = 5;
const int Anna = 9;
const int Boris = 11;

// Stands in for a running event loop, which these tests do not have: layouts and repaints wait as
// posted events until this is called.
void settle()
{
    // Handling one posted event may post another (a layout change that asks for a resize, say), so
    // the queue is worked off in several rounds.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::sendPostedEvents();
    // Without a running event loop the plain calls above leave deleteLater requests pending; they
    // are carried out only when asked for by type. Replaced widgets would otherwise still be
    // children of the view.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Day 0 is 4 March 2026 and counting starts at 09:00, so at(1, 12) is 5 March 09:12. Fixed times
// keep the pictures the same from run to run.
QDateTime at(int day, int minute)
{
    return QDateTime(QDate(2026, 3, 4 + day), QTime(9, 0)).addSecs(minute * 60);
}

// One history with every kind of row; `favourites` gives the account's dialog with itself.
QVector<BaseMessage *> history(bool favourites, ZD_User *me, ZD_User *anna, ZD_User *boris)
{
    // The message list runs from oldest to newest; scenes() cuts its pages from the end. Ids and
    // minutes rise in row order because C++17 evaluates chained << operands from left to right.
    QVector<BaseMessage *> m;
    int lastId = 100;
    // The minute count does not restart with the day: the eight user messages take 09:01 to 09:08,
    // and the first system row is at 09:09 on the next day.
    int minute = 0;
    const auto nextId = [&] { return ++lastId; };
    // Two days: user messages on the first, system rows on the second.
    const auto when = [&](int day) { return at(day, ++minute); };
    const auto text = [&](int sender, const QString &name, const QString &body, int read) {
        return new UserSimpleMessage(nextId(), when(0), favourites, read, sender, name, body,
                                     QPixmap());
    };
    // The dialog with oneself holds own messages only, so it returns early with two rows, one with
    // a link and one with a line break.
    if (favourites) {
        m << text(Me, "Я", "Заметка себе: https://example.org/a?b=1&c=2 проверить", 0)
          << text(Me, "Я", "Вторая строка\nи третья", 0);
        return m;
    }
    m << text(Anna, "Анна Мария", "Привет! Как дела?", 0)
      << text(Anna, "Анна Мария", "<b>Жирный?</b> Нет, просто текст & символы", 0)
      << text(Me, "Я", "Всё хорошо, ссылка: https://example.org/path?x=1&y=2 вот", 1)
      << text(Me, "Я",
              "Длинное сообщение, которое должно переноситься по словам, потому что оно "
              "заметно шире, чем позволяет пузырь сообщения в истории переписки.",
              2)
      << new UserSdMessage(nextId(), when(0), false, Anna, "Анна Мария", QString(), 30, false,
                           false, QPixmap())
      << new UserSdMessage(nextId(), when(0), false, Anna, "Анна Мария", "Секрет", 25, false, true,
                           QPixmap())
      << new UserSdMessage(nextId(), when(0), false, Me, "Я", "Мой секрет", 30, true, false,
                           QPixmap())
      << text(Boris, "Борис", "Сообщение от Бориса", 0)
      << new SystemUndecryptedMessage(nextId(), when(1))
      << new UnknownMessage(nextId(), when(1), "brand_new")
      // Answers and keys first: a request older than them would show no buttons.
      << new SystemGkSentMessage(nextId(), when(1), me, anna)
      << new SystemGkSentMessage(nextId(), when(1), anna, me)
      << new SystemGkSentMessage(nextId(), when(1), anna, boris)
      << new SystemGkSentMessage(nextId(), when(1), nullptr, nullptr)
      << new SystemGkRequestMessage(nextId(), when(1), true, true, Me, "Я")
      << new SystemGkRequestMessage(nextId(), when(1), false, true, Anna, "Анна Мария")
      << new SystemSubscribeAnswerMessage(0, nextId(), when(1), true)
      << new SystemSubscribeAnswerMessage(1, nextId(), when(1), false)
      << new SystemSubscribeRequestMessage(nextId(), when(1), true)
      << new SystemSubscribeRequestMessage(nextId(), when(1), false);
    // The four call kinds alternate in direction: 0 and 2 are outgoing, 1 and 3 incoming.
    for (int kind = 0; kind < 4; ++kind)
        m << new SystemCallMessage(kind, nextId(), when(1), kind % 2 == 0);
    // A user message closes the list, so a bubble is also drawn right after system rows. The whole
    // history comes to 28 messages, ids 101 to 128.
    m << new SystemContactDeleteMessage(nextId(), when(1), false)
      << new SystemContactUpdateMessage(nextId(), when(1))
      << new SystemChatUpdateMessage(nextId(), when(1))
      << new UserSimpleMessage(nextId(), when(1), false, 1, Me, "Я", "Последнее", QPixmap());
    return m;
}

} // namespace

class TestHistoryGallery : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void scenes_data();
    void scenes();
    void placeholders_data();
    void placeholders();

private:
    void useLanguage(const QString &language);
    QString save(const QImage &image, const QString &language, const QString &name);

    // Points at the gallery folder once initTestCase has run; save() builds its paths from it.
    QDir out;
    // Owned here because installTranslator does not take ownership: the object has to live as long
    // as it is installed.
    std::unique_ptr<QTranslator> translator;
};

// Runs before the scenes; if it fails, Qt Test skips them. The folder is made first because
// QDir::cd refuses a directory that does not exist.
void TestHistoryGallery::initTestCase()
{
    ServerParameters::instance()->setMyUserId(Me);
    out = QDir(qEnvironmentVariable("KORVAIN_TEST_BINARY_DIR", QDir::currentPath()));
    QVERIFY(out.mkpath(QStringLiteral("gallery")));
    QVERIFY(out.cd(QStringLiteral("gallery")));
}

// Sets the language in two places, the settings and the installed translator. It has to come
// before the view is built, since texts are fetched while widgets are created.
void TestHistoryGallery::useLanguage(const QString &language)
{
    KorvainSettings::Settings::instance()->setLanguage(language);
    // The previous translator is taken out before reset() deletes it, so texts of one language
    // cannot turn up in pictures of the other.
    if (translator)
        QCoreApplication::removeTranslator(translator.get());
    translator.reset(new QTranslator);
    QVERIFY(translator->load(language == QLatin1String("English") ? "en" : "ru",
                             QStringLiteral(":/translations/")));
    QCoreApplication::installTranslator(translator.get());
}

// Returns the path written, or an empty string when the image could not be saved, which the
// callers check. "Russian" and "dialog-700" give ru-dialog-700.png.
QString TestHistoryGallery::save(const QImage &image, const QString &language,
                                 const QString &name)
{
    const QString path = out.filePath(language.left(2).toLower() + QStringLiteral("-") + name +
                                      QStringLiteral(".png"));
    return image.save(path) ? path : QString();
}

void TestHistoryGallery::scenes_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("chatKind");
    QTest::addColumn<int>("width");
    // Two languages, three kinds and two widths make twelve scenes, with names such as "Russian
    // group 900". The kind is both the index into the name list and the value handed to the model
    // and the view.
    for (const QString language : {"Russian", "English"})
        for (int kind : {0, 1, 2})
            for (int width : {700, 900})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3")
                                             .arg(language)
                                             .arg(QStringList{"dialog", "group", "favourites"}
                                                      .at(kind))
                                             .arg(width)))
                    << QString(language) << kind << width;
}

// Loads a history page by page into a real view, fits the window to the content and saves a
// picture. One scene then marks the requests as answered and takes a second picture.
void TestHistoryGallery::scenes()
{
    QFETCH(QString, language);
    QFETCH(int, chatKind);
    QFETCH(int, width);
    useLanguage(language);
    // The users are declared before the model, and the model before the view. Locals are destroyed
    // in reverse, so whatever holds a pointer to one of them goes first.
    ZD_User me(QJsonObject{{"id", Me}, {"name", "Я"}});
    ZD_User anna(QJsonObject{{"id", Anna}, {"name", "Анна Мария"}});
    ZD_User boris(QJsonObject{{"id", Boris}, {"name", "Борис"}});

    ChatModel model(chatKind);
    ChatView view(Me, chatKind, &model);
    view.resize(width, 3600);
    view.show();
    // Called before a page is handed over: here for the first one, in the loop for those that
    // follow.
    model.checkAndSetReadyToLoad();
    settle();
    const QVector<BaseMessage *> all = history(chatKind == 2, &me, &anna, &boris);
    // Pages of ten, newest first, as the server gives them.
    for (int end = all.size(); end > 0; end -= 10) {
        view.loadMoreMessages(all.mid(std::max(0, end - 10), end - std::max(0, end - 10)));
        settle();
        // After the oldest page nothing more is coming, so the model is not made ready for
        // another.
        if (end > 10) {
            model.checkAndSetReadyToLoad();
            settle();
        }
    }
    QCOMPARE(view.state(), int(ChatView::ShowContents));
    const int shown = view.column()->contentsHeight();
    // The window is cut to the height of the rows plus four pixels, but not below 300, so the
    // short dialog with oneself still gives a usable picture.
    view.resize(width, std::max(300, shown + 4));
    settle();
    // Checked after the resize, in the geometry that is grabbed: a row without a live widget would
    // be missing from the picture.
    QCOMPARE(view.column()->liveRows().size(), model.rowCount());
    const QImage image = view.grab().toImage();
    const QString name = QStringList{"dialog", "group", "favourites"}.at(chatKind) +
                         QStringLiteral("-") + QString::number(width);
    QVERIFY(!save(image, language, name).isEmpty());
    // Answered rows lose their buttons: the answered state of the same history.
    if (chatKind == 0 && width == 700) {
        for (int row = 0; row < model.rowCount(); ++row) {
            // A model row carries a vector of messages, hence the inner loop.
            for (BaseMessage *m : model.index(row).data().value<QVector<BaseMessage *>>()) {
                if (auto *request = dynamic_cast<SystemGkRequestMessage *>(m)) {
                    // The record is changed as a copy, so it has to be written back into the
                    // payload to take effect.
                    auto info = request->requestInfo();
                    info.pending = false;
                    request->payload = QVariant::fromValue(info);
                } else if (auto *subscribe = dynamic_cast<SystemSubscribeRequestMessage *>(m)) {
                    subscribe->payload = QVariant::fromValue(
                        SystemSubscribeRequestMessage::SubscribeRequestInfo{false, false});
                } else if (dynamic_cast<SystemUndecryptedMessage *>(m)) {
                    // For an undecryptable message the payload is a plain flag: true while keys
                    // can still be requested, false once they have been.
                    m->payload = false;
                }
            }
        }
        // The payloads were changed behind the model's back, so existing widgets still show their
        // buttons. The column is emptied and then told of the rows again, which builds them from
        // the new payloads.
        view.column()->resetContents();
        // rowsInserted is a private signal that code outside the model cannot emit directly, so it
        // is invoked by name.
        for (int row = 0; row < model.rowCount(); ++row)
            QMetaObject::invokeMethod(&model, "rowsInserted", Q_ARG(QModelIndex, QModelIndex()),
                                      Q_ARG(int, row), Q_ARG(int, row));
        settle();
        // Rows without buttons are lower, so the window is fitted again before the second picture.
        view.resize(width, std::max(300, view.column()->contentsHeight() + 4));
        settle();
        QVERIFY(!save(view.grab().toImage(), language, name + QStringLiteral("-answered"))
                     .isEmpty());
    }
}

void TestHistoryGallery::placeholders_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("empty");
    for (const QString language : {"Russian", "English"}) {
        QTest::newRow(qPrintable(language + " loading")) << language << false;
        QTest::newRow(qPrintable(language + " empty")) << language << true;
    }
}

// The loading picture is the view just as it opens, before a page arrives. For the empty one the
// model is made ready and given a page with no messages.
void TestHistoryGallery::placeholders()
{
    QFETCH(QString, language);
    QFETCH(bool, empty);
    useLanguage(language);
    ChatModel model(0);
    ChatView view(Me, 0, &model);
    view.resize(700, 500);
    view.show();
    if (empty) {
        model.checkAndSetReadyToLoad();
        settle();
        view.loadMoreMessages({});
        settle();
        // Makes sure the picture shows the empty placeholder and not the loading one still
        // standing.
        QCOMPARE(view.state(), int(ChatView::ShowEmpty));
    }
    QVERIFY(!save(view.grab().toImage(), language,
                  empty ? QStringLiteral("empty") : QStringLiteral("loading"))
                 .isEmpty());
}

// The test class is declared in a .cpp file, so its moc output has to be included here, after the
// class, or its slots would not link.
KORVAIN_SANDBOXED_TEST_MAIN(TestHistoryGallery)
#include "tst_historygallery.moc"
