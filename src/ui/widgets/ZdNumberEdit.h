#pragma once

#include <QFrame>
#include <QStringList>

class QLabel;
class QZDLabel;

// Shows one entry of a list of texts and steps through it with two arrow labels: up to the
// previous entry, down to the next one.
class ZdNumberEdit : public QFrame {
    Q_OBJECT
public:
    explicit ZdNumberEdit(QWidget *parent = nullptr);

    // Shows the entry just added; emits nothing.
    void addItem(const QString &text);
    QString text() const;

signals:
    void sgItemChanged();

private slots:
    void clickBtUp();
    void clickBtDn();

private:
    QStringList entries;
    QLabel *valueLabel;
    QZDLabel *upLabel;
    QZDLabel *downLabel;
};
