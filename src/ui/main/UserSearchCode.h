#pragma once

#include "ui/widgets/BaseDialog.h"

#include <QJsonObject>
#include <QString>

class Ui_UserSearchCode;

// Shows a user search code that the server has just made, with its expiry, and copies a text
// with both to the clipboard. Run with exec(): accepted after copying, rejected by "cancel".
// No meta-object of its own: its texts are translated in BaseDialog's context.
class UserSearchCode : public BaseDialog {
public:
    // `payload`: the "payload" object of the server's "getNewUserSearchCode" reply.
    explicit UserSearchCode(const QJsonObject &payload, QWidget *parent = nullptr);
    ~UserSearchCode() override;

    // The form carries the dialog's style sheet.
    void applyStyle() override;

private:
    Q_DISABLE_COPY(UserSearchCode)

    void copyToClipboard();

    Ui_UserSearchCode *form;
    QString expiry; // as shown, for the copied text
};
