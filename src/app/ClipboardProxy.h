#pragma once

#include <QObject>
#include <QString>

// The system clipboard's text for QML (never the selection buffer).
class ClipboardProxy : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
public:
    explicit ClipboardProxy(QObject *parent = nullptr);

    QString text() const;
    void setText(const QString &text);

signals:
    // Whoever changed the clipboard.
    void textChanged();
};
