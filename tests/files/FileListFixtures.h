#pragma once

// Contacts, chats and keys the file lists look files up in, file records as the server writes
// them, and answers to the lists' modal questions.
#include "app/ServerParameters.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "ui/widgets/ModalHooks.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QFileDialog>
#include <QJsonObject>
#include <QMessageBox>
#include <QStringList>
#include <QTranslator>
#include <QWidget>

namespace fixtures {

// The English interface while it lives, when asked for; the sources are Russian.
class Language {
public:
    explicit Language(bool english)
    {
        if (english && translator.load(QStringLiteral(":/translations/en.qm")))
            installed = QCoreApplication::installTranslator(&translator);
    }
    ~Language()
    {
        if (installed)
            QCoreApplication::removeTranslator(&translator);
    }
    bool installed = false;

private:
    QTranslator translator;
};

// A picture of the widget beside the test program, to be looked at.
inline bool savePicture(QWidget &widget, const QString &name)
{
    // Layouts settle when the event loop turns, as they would on screen.
    QCoreApplication::processEvents();
    const QString dir = QString::fromLocal8Bit(qgetenv("KORVAIN_TEST_BINARY_DIR"));
    return widget.grab().save((dir.isEmpty() ? QStringLiteral(".") : dir) + QLatin1Char('/') +
                                  name + QStringLiteral(".png"),
                              "PNG");
}

inline ZD_User *addContact(int id, const QString &name, QList<int> keyVersions = {1})
{
    auto *user = new ZD_User(QJsonObject{{"id", id}, {"name", name}, {"auth", 1}});
    for (int version : keyVersions)
        user->setKey(version, {QDateTime::currentDateTime(), true, QByteArray(32, 'k')});
    ContactList::instance()->addUser(user);
    return user;
}

inline ZD_Chat *addChat(int id, const QString &name, QList<int> keyVersions = {1})
{
    auto *chat = new ZD_Chat(QJsonObject{{"id", id}, {"name", name}});
    for (int version : keyVersions)
        chat->setKey(version, {QDateTime::currentDateTime(), true, QByteArray(32, 'c')});
    ContactList::instance()->addChat(chat);
    return chat;
}

// Everything the contact list holds goes, at once.
inline void clearContacts()
{
    ContactList::instance()->clear(0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A record of the account's file list.
inline QJsonObject file(int id, const QString &name, int my, int account, int user, int chat = 0,
                        int keyVersion = 1)
{
    return QJsonObject{{"file_id", id},         {"name", name},       {"my", my},
                       {"account_id", account}, {"user_id", user},    {"chat_id", chat},
                       {"size", 2048},          {"time", 1700000000}, {"key_version", keyVersion},
                       {"file_key", QStringLiteral("key-%1").arg(id)}};
}

// Records what the lists asked and answers in place of the user.
struct Answers {
    Answers()
    {
        ModalHooks::setDialogAnswerer([this](QDialog &dialog) { return answer(dialog); });
    }
    ~Answers() { ModalHooks::setDialogAnswerer(nullptr); }

    int answer(QDialog &dialog)
    {
        if (auto *box = qobject_cast<QMessageBox *>(&dialog)) {
            titles << box->windowTitle();
            texts << box->text();
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == click) {
                    button->click();
                    return box->result();
                }
            }
            return QMessageBox::Ok;
        }
        if (auto *files = qobject_cast<QFileDialog *>(&dialog)) {
            captions << files->windowTitle();
            proposed << files->selectedFiles().value(0);
            if (savePath.isEmpty())
                return QDialog::Rejected;
            files->selectFile(savePath);
            chosen << files->selectedFiles().value(0);
            return QDialog::Accepted;
        }
        return QDialog::Rejected;
    }

    QString click;    // the message box button to press
    QString savePath; // empty: the save question is cancelled
    QStringList titles;
    QStringList texts;
    QStringList captions;
    QStringList proposed;
    QStringList chosen; // what the dialog reported as selected
};

// Answers every question until reset: the one titled `question` deletes `goes` inside its own
// event loop (as a page closed meanwhile) and is rejected; file dialogs pick `target`. The titles
// asked go to `asked`.
inline void deleteWhileAsking(const QString &question, QObject *goes, const QString &target,
                              QStringList *asked)
{
    ModalHooks::setDialogAnswerer([=](QDialog &dialog) -> int {
        *asked << dialog.windowTitle();
        if (dialog.windowTitle() == question) {
            goes->deleteLater();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return QDialog::Rejected;
        }
        if (auto *files = qobject_cast<QFileDialog *>(&dialog)) {
            files->selectFile(target);
            return QDialog::Accepted;
        }
        return QMessageBox::Ok;
    });
}

} // namespace fixtures
