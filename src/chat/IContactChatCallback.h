#pragma once

class ZDBaseChat;

// What the contact flow asks of the conversation section that is current.
class IContactChatCallback {
public:
    // Opens the conversation and shows it, when the section is the active one.
    virtual void openChat(ZDBaseChat *chat) = 0;
    // A chat the account owns was created or changed.
    virtual void ownChatChanged(ZDBaseChat *chat) = 0;
};
