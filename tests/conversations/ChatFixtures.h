#pragma once

#include "DialogFixtures.h"

#include "contacts/ZD_Chat.h"
#include "conversations/ChatWidget.h"
#include "ui/widgets/QZDLabel.h"

#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

// The group chat tests run on the dialog tests' fixture: the window behind the contact flow,
// frames injected and read at the tap. Chats of the fixture list: Project (20, owner Anna,
// members the account, Anna, Boris and 42 who is no contact), Family (23, owner 42), Empty (24,
// the account's own, no members).
namespace groupchat {

using namespace dialog;

const int ProjectId = 20;
const int OwnChatId = 24;
const QByteArray ChatKeyV1("version-one-key-of-the-chat-0001");
const QByteArray ChatKeyV2("version-two-key-of-the-chat-0002");

inline ZD_Chat *chat(int id)
{
    return ContactList::instance()->findChat(id);
}

inline void giveKeys(ZD_Chat *chat, const QHash<int, QByteArray> &keys)
{
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        chat->setKey(it.key(), CLDeclarations::GKData{QDateTime::fromSecsSinceEpoch(1718000000),
                                                      true, it.value()});
}

// The key bytes a conversation holds, by version.
inline QHash<int, QByteArray> keysOf(const ZDBaseChat *conversation)
{
    QHash<int, QByteArray> stored;
    const auto table = conversation->keys();
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        stored.insert(it.key(), it->key);
    return stored;
}

// A chat's page with the keys given, opened and shown in an active window.
inline ChatWidget *openGroup(Fixture &fixture, int id,
                             const QHash<int, QByteArray> &keys = {{1, ChatKeyV1},
                                                                   {2, ChatKeyV2}})
{
    ZD_Chat *group = chat(id);
    giveKeys(group, keys);
    fixture.parent->resize(800, 600);
    fixture.window()->setParent(fixture.parent.get());
    fixture.window()->resize(800, 600);
    fixture.window()->openChat(group, true);
    fixture.parent->show();
    QApplication::setActiveWindow(fixture.parent.get());
    settle();
    return fixture.window()->chatPage(group);
}

// A chat message from `from`, encrypted with `key` under `version`.
inline QJsonObject chatRecord(int id, const QString &text, const QByteArray &key, int version,
                              int from = AnnaId, int chatId = ProjectId)
{
    return QJsonObject{
        {"command", "chat_msg"},
        {"msg_id", id},
        {"chat_id", chatId},
        {"from", from},
        {"to", OwnId},
        {"receivedtime", 1718000000 + id},
        {"key_version", version},
        {"crypted", 1},
        {"msg", QString::fromLatin1(ZD_Crypt::encrypt(text.toUtf8(), key).toBase64())}};
}

inline QList<int> receiptIds(const QList<QJsonObject> &frames)
{
    QList<int> ids;
    for (const QJsonObject &frame : frames) {
        for (const QJsonValue &id : frame.value("msg_ids").toArray())
            ids << id.toInt();
    }
    return ids;
}

// The data of each entry of the chat's settings menu, and their texts, as the button opens it.
inline QStringList menuTexts(ChatWidget *page)
{
    QStringList texts;
    ModalHooks::setMenuAnswerer([&texts](QMenu &menu, const QPoint &) -> QAction * {
        for (QAction *action : menu.actions())
            texts << action->text();
        return nullptr;
    });
    auto *button = page->findChild<QZDLabel *>(QStringLiteral("btn_combo_box"));
    emit button->clicked();
    ModalHooks::setMenuAnswerer({});
    return texts;
}

// Picks the menu entry with this data; answers its confirmation with `answer`, keeping the
// box's "title|text".
inline QString pickMenuEntry(ChatWidget *page, int data, QMessageBox::StandardButton answer)
{
    QString asked;
    ModalHooks::setMenuAnswerer([data](QMenu &menu, const QPoint &) -> QAction * {
        for (QAction *action : menu.actions()) {
            if (action->data().toInt() == data)
                return action;
        }
        return nullptr;
    });
    ModalHooks::setDialogAnswerer([&asked, answer](QDialog &dialog) {
        if (auto *box = qobject_cast<QMessageBox *>(&dialog))
            asked = box->windowTitle() + QLatin1Char('|') + box->text();
        return int(answer);
    });
    auto *button = page->findChild<QZDLabel *>(QStringLiteral("btn_combo_box"));
    emit button->clicked();
    ModalHooks::setMenuAnswerer({});
    ModalHooks::setDialogAnswerer({});
    return asked;
}

} // namespace groupchat
