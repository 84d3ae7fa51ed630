#pragma once

#include "contacts/AbstractContactListItemView.h"
#include "contacts/CLDeclarations.h"

#include <QPointer>

class Ui_ZdUserView;
class ZD_User;

// A contact as a row: avatar with presence dot, name (blue once authorised) and login.
class ZdUserView : public AbstractContactListItemView {
    Q_OBJECT
public:
    explicit ZdUserView(ZD_User *user, QWidget *parent = nullptr);
    ~ZdUserView() override;

    ZDModelAbstract *model() override;
    void updateView() override;

    // The name shows as known (blue) for these texts of the auth type only.
    static bool isAuthedText(const QString &authed);

private slots:
    void updateStatus(ZD_User *user, CLDeclarations::Status status);
    void updateAuthed(QString authed);

private:
    Ui_ZdUserView *form;
    QPointer<ZD_User> user;
};

// A new parentless row for a contact; null for any other item.
ZdUserView *createUserView(ZDModelAbstract *item);
