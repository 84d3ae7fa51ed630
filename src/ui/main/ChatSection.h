#pragma once

#include "chat/IContactChatCallback.h"
#include "ui/main/AppSection.h"

#include <QList>
#include <QMetaObject>

class ChatEditWidget;
class ContactChatFlow;
class QStackedWidget;
class QWidget;
class ZDBaseChat;
class ZD_Chat;

namespace Administration {
class MassMailingWidget;
}

// The contacts section (mode 0) and the chats section (mode 2): both show the flow's one contact
// panel, each on its own page, and its one conversation window; the section that becomes current
// takes them into its columns.
class ChatSection : public AppSection, public IContactChatCallback {
public:
    ChatSection(ContactChatFlow *flow, int mode);
    ~ChatSection() override;

    void openChat(ZDBaseChat *chat) override;
    void ownChatChanged(ZDBaseChat *chat) override;

    void showChat(ZDBaseChat *chat);
    void showChatEditor(ZDBaseChat *chat);
    void showChatInfo(ZD_Chat *chat);
    void showConversation();
    void createMassMailingPage();

    int viewMode() const { return mode; }
    // Test seams.
    QStackedWidget *leftColumn() const { return leftStack; }
    QStackedWidget *rightColumn() const { return rightStack; }
    QWidget *placeholderPage() const { return placeholder; }
    ChatEditWidget *editor() const { return chatEditor; }

protected:
    void initView(AppSectionView &view) override;
    void onActivated() override;
    void onDeactivated() override;
    void onReset() override;

private:
    void setUnreadIndicator(int count);

    ContactChatFlow *flow;
    int mode;
    QStackedWidget *leftStack;
    QStackedWidget *rightStack;
    QWidget *placeholder;
    ChatEditWidget *chatEditor = nullptr;
    Administration::MassMailingWidget *massMailingPage = nullptr;
    QList<QMetaObject::Connection> connections;
    bool active = false;
};
