#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QPoint>
#include <QString>
#include <QWidget>

class QListWidgetItem;
struct SessionRecord;
class SessionRowDelegate;
class SessionView;
class Ui_SecurityWidget;

namespace KorvainSettings {
class Settings;
}

// The security page of the settings section: automatic minimising after inactivity, the duress
// password, the update switch, and the account's sessions on other devices.
class SecurityWidget : public QWidget {
    Q_OBJECT
public:
    explicit SecurityWidget(QWidget *parent = nullptr);
    ~SecurityWidget() override;

    void hideTimeoutControls();
    void showBlockPassStatus(const QString &text, bool error);

public slots:
    void init();
    void onBlockPass(const QJsonObject &response);
    void onSessionList(const QJsonObject &response);
    void onTerminateSession(const QJsonObject &response);

signals:
    void settingsUpdated();
    // The plain passwords: the connection sends only their credentials.
    void saveBlockPass(const QString &currentPass, const QString &blockPass);
    void getSessionList();
    // An empty array ends every other session.
    void requestTerminateSession(const QJsonArray &session);

protected:
    void paintEvent(QPaintEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void save();
    void autoFoldingBoxToggled(bool checked);
    void configSettingsUpdated();
    void blockPassEdited();
    void setBlockPass();
    void clearSessionClicked();
    void sessionContextMenu(QListWidgetItem *item, QPoint pos);
    void onChangedIsUpdate(int state);

private:
    void clearBlockPassFields();
    void clearStatusTexts();
    void fitScrollWidth();
    void addSession(const SessionRecord &session);

    Ui_SecurityWidget *ui;
    KorvainSettings::Settings *settings;
    SessionRowDelegate *sessionRows;    // draws the rows of "listSesson"
    SessionView *sessionMenu = nullptr; // never shown: the menu of the row it was opened on
    // The stored values the page was filled with, to tell whether the controls differ.
    int collapseType = 0;
    bool autoCollapse = true;
    int timeout = 0; // seconds
};
