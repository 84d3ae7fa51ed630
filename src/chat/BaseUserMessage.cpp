/*
 * Fixes the kind to User and copies in the sender's name and avatar, so a later change to either
 * does not reach the message.
 */
#include "chat/BaseUserMessage.h"

BaseUserMessage::BaseUserMessage(int userType, int id, const QDateTime &time, bool isFavorites,
                                 int readState, int senderId, const QString &senderName,
                                 const QPixmap &avatar, const QVariant &payload)
    : BaseMessage(User, id, time, payload)
    , userType(userType)
    , isFavorites(isFavorites)
    , readState(readState)
    , senderId(senderId)
    , senderName(senderName)
    , avatar(avatar)
{
}
