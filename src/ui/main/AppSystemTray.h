#pragma once

#include "calls/SoundPlayer.h"

#include <QIcon>
#include <QList>
#include <QSystemTrayIcon>
#include <QTimer>

#include <functional>

class QJsonObject;
class QMenu;
class QPixmap;
class QWidget;
class ZDBaseChat;

// The client's icon in the notification area: blinks a red badge with the unread count, and
// tells of new messages while the main window is not active, by balloon where the platform has
// them, else by pop-ups of its own in the screen's bottom-right corner.
class AppSystemTray : public QSystemTrayIcon {
    Q_OBJECT
public:
    AppSystemTray();
    ~AppSystemTray() override;

    // The badge with its top-left corner at (x, y).
    static void drawBadge(QPixmap &pixmap, int x, int y, int count);

    // True when the platform shows the icon: only then can a hidden window come back through it.
    bool isAvailable() const;

    // Test seams.
    using MessageSupport = std::function<bool()>;
    // Replaces QSystemTrayIcon::supportsMessages(); empty restores it.
    void setMessageSupport(MessageSupport support) { messageSupport = std::move(support); }
    // Replaces QSystemTrayIcon::isSystemTrayAvailable(); empty restores it. A started program
    // takes "1" or "0" from KORVAIN_TRAY_AVAILABLE.
    using Availability = std::function<bool()>;
    void setAvailability(Availability available) { availability = std::move(available); }
    QList<QWidget *> popups() const { return notifies; }
    bool isBlinking() const { return blink.isActive(); }
    int unreadCount() const { return unread; }
    QMenu *menu() const { return trayMenu; }
    Calls::SoundPlayer *soundPlayer() const { return player; }

public slots:
    void setUnreadCount(int count);
    void blinkTimer();
    void showNotification(QJsonObject *msg);
    void choiceOfAction(QSystemTrayIcon::ActivationReason reason);
    void onMessageClicked();
    void reorderNotifies();

signals:
    void flashWindow();
    void contextMenu();
    void toggleApplication();
    void exitApplication();
    void notificationMessageClicked(ZDBaseChat *model);

private:
    void showPopup(ZDBaseChat *chat);
    void playSound();

    QMenu *trayMenu;
    QList<QWidget *> notifies; // oldest first
    // Cheap to make: its thread and stream come with the first sound.
    Calls::SoundPlayer *player;
    QTimer blink;
    QIcon plainIcon;
    QIcon badgedIcon;
    int badgedCount = 0; // the count badgedIcon shows
    int unread = 0;
    MessageSupport messageSupport;
    Availability availability;
};
