#pragma once

#include <QDialog>

class Ui_SubscribeRequestDialog;

// Asks a contact for authorisation; the result is the user's answer, message() the text.
class SubscribeRequestDialog : public QDialog {
    Q_OBJECT
public:
    explicit SubscribeRequestDialog(QWidget *parent = nullptr);
    ~SubscribeRequestDialog() override;

    QString message() const;

private slots:
    void checkLenMsg();

private:
    Ui_SubscribeRequestDialog *form;
    int maxLength;
};
