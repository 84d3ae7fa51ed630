// Pictures of the group chat screens for a person to look at: a chat with history, its
// information page, the editor creating and editing, in Russian and English. Written only when
// KORVAIN_SHOTS_DIR names a folder; otherwise each case only checks the screen paints.
#include "SandboxTestMain.h"

#include "ChatFixtures.h"

#include "contacts/ContactSelectionWidget.h"
#include "conversations/ChatEditWidget.h"

#include <QDir>
#include <QLineEdit>
#include <QTranslator>

using namespace groupchat;

class TestChatShots : public QObject {
    Q_OBJECT
    Fixture fixture;

    void save(QWidget *widget, const QString &name);

private slots:
    void init() { fixture.start(); }
    void cleanup() { fixture.stop(); }
    void screens_data();
    void screens();
};

void TestChatShots::save(QWidget *widget, const QString &name)
{
    const QPixmap picture = widget->grab();
    QVERIFY(!picture.isNull());
    const QString dir = qEnvironmentVariable("KORVAIN_SHOTS_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        QVERIFY(picture.save(QDir(dir).filePath(name + QStringLiteral(".png"))));
    }
}

void TestChatShots::screens_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("ru") << QStringLiteral("ru");
    QTest::newRow("en") << QStringLiteral("en");
}

void TestChatShots::screens()
{
    QFETCH(QString, language);
    QTranslator translator;
    if (language == QLatin1String("en")) {
        QVERIFY(translator.load(QStringLiteral(":/translations/en.qm")));
        QCoreApplication::installTranslator(&translator);
    }
    ChatWidget *page = openGroup(fixture, ProjectId);
    QJsonArray history;
    for (int id = 30; id > 22; --id) {
        QJsonObject record = chatRecord(id, QStringLiteral("Сообщение номер %1").arg(id),
                                        ChatKeyV1, 1, id % 2 ? AnnaId : OwnId);
        record.insert("type", "msg");
        history << record;
    }
    inject(QJsonObject{{"command", "history_chat_recv"}, {"chat_id", ProjectId},
                       {"history", history}});
    settle();
    save(page, QStringLiteral("chat-history-") + language);
    page->openChatInfo();
    settle();
    save(page, QStringLiteral("chat-info-") + language);

    ChatEditWidget editor;
    editor.resize(700, 560);
    editor.show();
    editor.resetForm();
    editor.picker()->setSelectedIds({fixture.user(AnnaId), fixture.user(7)});
    editor.nameEdit()->setText(QStringLiteral("Новый чат"));
    settle();
    save(&editor, QStringLiteral("editor-create-") + language);
    editor.setChat(chat(ProjectId));
    editor.resetForm();
    settle();
    save(&editor, QStringLiteral("editor-edit-") + language);
    QCoreApplication::removeTranslator(&translator);
}

KORVAIN_SANDBOXED_TEST_MAIN(TestChatShots)
#include "tst_chatshots.moc"
