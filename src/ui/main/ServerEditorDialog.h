#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// Asks for one server address; the validator lets through only what is or can still become an
// address. The caller's flag tells whether the user confirmed.
class ServerEditorDialog : public QDialog {
    Q_OBJECT
public:
    // The caller sets `*accepted` to false first: Escape and closing the window leave it so.
    ServerEditorDialog(QWidget *parent, QString title, QString labelText, QString text,
                       bool *accepted, Qt::WindowFlags flags = Qt::WindowFlags());

    // Runs the dialog modally and hands back the typed text, leaving the line edit empty.
    QString getText();

public slots:
    void open() override;
    int exec() override;
    void done(int r) override;
    void accept() override;
    void reject() override;

private slots:
    void serverNameChanged(QString name);
    void accepted();
    void rejected();

private:
    bool *acceptedFlag;
    QLineEdit *lineEdit;
    QPushButton *okButton;
};
