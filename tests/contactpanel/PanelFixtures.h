#pragma once

#include "../contacts/ContactFixtures.h"

#include "contacts/CLWv2Roles.h"
#include "contacts/ContactListWidgetV2.h"
#include "contacts/ZD_Group.h"
#include "ui/widgets/ModalHooks.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QDir>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QSortFilterProxyModel>
#include <QtTest>

// Helpers of the contact panel tests: the list fixture, what the controller would answer, the
// rows of a model as short texts, and answers to the panel's message boxes and menus.
namespace panel {

// The list of tests/contacts for account 100: groups 0 "Без группы", 3 "Работа", 4 "Friends";
// users Me Myself (100), Anna (5, authed, online, group 3), Boris (6, requested, group 4),
// Вера (7, authed, group 0), Gleb (8, auth undefined), Dmitry (9, deleted, group 4); chats
// Project (20, owner Anna), Family (23, owner unknown), Empty (24, own).
inline ContactList *loadFixtureList()
{
    return fixtures::loadFresh(fixtures::readJson(QStringLiteral("../contacts/contact_list.json")),
                               100);
}

// What the controller does with the panel's function-carrying signals.
inline void answerLikeTheFlow(ContactListWidgetV2 *widget)
{
    QObject::connect(
        widget, &ContactListWidgetV2::sgGetLocalSearch, widget,
        [](std::function<void(ContactList *)> getLocal) { getLocal(ContactList::instance()); });
    QObject::connect(widget, &ContactListWidgetV2::sgGetGroupList, widget,
                     [](int groupId, std::function<void(int, QString)> addGroup) {
                         for (ZD_Group *group : ContactList::instance()->groups()) {
                             if (group->id() != groupId)
                                 addGroup(group->id(), group->name());
                         }
                     });
}

template <class Proxy> Proxy *proxyOf(ContactListWidgetV2 &widget)
{
    return widget.findChild<Proxy *>();
}

inline QListView *viewOf(ContactListWidgetV2 &widget)
{
    return widget.findChild<QListView *>();
}

// "title" of every row, in row order.
inline QStringList titles(const QAbstractItemModel *model)
{
    QStringList result;
    for (int row = 0; row < model->rowCount(); ++row)
        result << model->index(row, 0).data().toString();
    return result;
}

// The row with this kind and id, in the model's own rows; invalid when there is none.
inline QModelIndex rowOf(const QAbstractItemModel *model, int kind, int id)
{
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (index.data(CLWv2Role::Kind).toInt() == kind && index.data(CLWv2Role::Id).toInt() == id)
            return index;
    }
    return QModelIndex();
}

// Answers every message box with `answer` and keeps "title|text" of each.
class BoxAnswers {
public:
    explicit BoxAnswers(QMessageBox::StandardButton answer)
    {
        ModalHooks::setDialogAnswerer([this, answer](QDialog &dialog) {
            auto *box = qobject_cast<QMessageBox *>(&dialog);
            if (!box)
                return int(QDialog::Rejected);
            asked << box->windowTitle() + QLatin1Char('|') + box->text();
            labels << QStringLiteral("%1/%2").arg(
                box->button(QMessageBox::Yes) ? box->button(QMessageBox::Yes)->text() : QString(),
                box->button(QMessageBox::No) ? box->button(QMessageBox::No)->text() : QString());
            return int(answer);
        });
    }
    ~BoxAnswers() { ModalHooks::setDialogAnswerer({}); }

    QStringList asked;
    QStringList labels;
};

// Dismisses every pop-up menu, keeping the texts of its entries ("Submenu>[a,b]" for submenus).
class MenuRecorder {
public:
    // choose: the text of the entry to trigger ("Submenu>entry" inside a submenu); empty: none.
    explicit MenuRecorder(const QString &choose = QString())
    {
        ModalHooks::setMenuAnswerer([this, choose](QMenu &menu, const QPoint &) -> QAction * {
            entries.clear();
            QAction *chosen = nullptr;
            for (QAction *action : menu.actions()) {
                if (QMenu *sub = action->menu()) {
                    QStringList inner;
                    for (QAction *subAction : sub->actions()) {
                        inner << subAction->text();
                        if (choose == action->text() + QLatin1Char('>') + subAction->text())
                            chosen = subAction;
                    }
                    entries << action->text() + QStringLiteral(">[") + inner.join(',') +
                                   QLatin1Char(']');
                } else {
                    entries << action->text();
                    if (choose == action->text())
                        chosen = action;
                }
            }
            ++shown;
            return chosen;
        });
    }
    ~MenuRecorder() { ModalHooks::setMenuAnswerer({}); }

    QStringList entries;
    int shown = 0;
};

inline QDir pictureDir()
{
    return QDir(QString::fromLocal8Bit(qgetenv("KORVAIN_TEST_BINARY_DIR")));
}

} // namespace panel
