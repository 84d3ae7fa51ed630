#pragma once

#include "ui/main/AppSection.h"

class ContactListWidgetV2;
class QStackedWidget;
class QWidget;

// The contacts section (mode 0) and the chats section (mode 2): both show the one shared contact
// panel, each on its own page, and take it into their column when they become current.
class ChatSection : public AppSection {
public:
    ChatSection(ContactListWidgetV2 *contactList, int mode);

    int viewMode() const { return mode; }

protected:
    void initView(AppSectionView &view) override;
    void onActivated() override;

private:
    ContactListWidgetV2 *contactList; // the area's
    int mode;
    QStackedWidget *leftStack;
    QStackedWidget *rightStack;
    QWidget *placeholder;
};
