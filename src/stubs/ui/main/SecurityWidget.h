/*
 * Declares a security page whose slots store what they receive and whose getters hand back copies.
 * An empty object from a getter means that no response came or that an empty one did. None of its
 * methods emits the signals, so the holder of the page has to.
 */
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QWidget>

// The security page of the settings section. Stand-in: its title, and what it was told.
class SecurityWidget : public QWidget {
    Q_OBJECT
public:
    explicit SecurityWidget(QWidget *parent = nullptr);

    void hideTimeoutControls();

    // Test seams.
    int inits() const { return initCount; }
    // A count, not a flag: two calls give 2.
    int timeoutControlsHidden() const { return hideCount; }
    QJsonObject lastBlockPass() const { return blockPass; }
    QJsonObject lastSessionList() const { return sessionList; }
    QJsonObject lastTerminateSession() const { return terminateSession; }

public slots:
    void init();
    void onBlockPass(const QJsonObject &response);
    void onSessionList(const QJsonObject &response);
    void onTerminateSession(const QJsonObject &response);

signals:
    void settingsUpdated();
    void saveBlockPass(const QString &currentPass, const QString &blockPass);
    void getSessionList();
    void requestTerminateSession(const QJsonArray &session);

private:
    int initCount = 0;
    int hideCount = 0;
    QJsonObject blockPass;
    QJsonObject sessionList;
    QJsonObject terminateSession;
};
