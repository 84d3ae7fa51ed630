#pragma once

#include "chat/ContactChatFlow.h"
#include "ui/main/IPressEscape.h"
#include "ui/main/ISettingsSectionCallback.h"

#include <QVariant>
#include <QWidget>

class AppSectionController;
class AppSectionPanel;
class ChatSection;
class ContactListWidgetV2;
class DeferredSection;
class SettingsSection;
class ZDBaseChat;

// The application area: the sections in two resizable columns, the section bar under the left
// one. The main window builds one for every log-in and drops it at log-out.
class DoubleWidget : public QWidget, public ISettingsSectionCallback, public IPressEscape {
    Q_OBJECT
public:
    explicit DoubleWidget(QWidget *parent = nullptr);
    ~DoubleWidget() override;

    // The window became active while the area is shown.
    void onWindowActivated();

    // Test seams.
    AppSectionController *sectionController() const { return controller; }
    ContactListWidgetV2 *contactPanel() const { return flow.listWidget; }
    ContactChatFlow *chatFlow() { return &flow; }
    ChatSection *chats() const { return chatsSection; }
    ChatSection *contacts() const { return contactsSection; }
    AppSectionPanel *sectionPanel() const { return panel; }
    QVariant chatsId() const;
    QVariant contactsId() const;
    QVariant adminId() const;
    QVariant settingsId() const;

public slots:
    void onLogin(bool isAdmin);
    void onNotificationMessageClicked(ZDBaseChat *model);
    void onPressEscape() override;

signals:
    void newWatchedWidget(QWidget *widget);
    void requestCall(int userId);
    void requestChatCall(int chatId);
    void settingsUpdated();

private:
    void onSettingsUpdated() override;
    bool conversationSectionCurrent() const;

    // Shared by the contacts and the chats section.
    ContactChatFlow flow;
    ChatSection *chatsSection = nullptr;
    ChatSection *contactsSection = nullptr;
    DeferredSection *adminSection = nullptr;
    DeferredSection *notesSection = nullptr;
    SettingsSection *settingsSection = nullptr;
    AppSectionController *controller;
    AppSectionPanel *panel = nullptr;
};
