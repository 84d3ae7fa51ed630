#pragma once

class QDateTime;
class QString;
class QWidget;
class SystemCallMessage;
class SystemChatUpdateMessage;
class SystemContactDeleteMessage;
class SystemContactUpdateMessage;
class SystemDateDividerMessage;
class SystemGkRequestMessage;
class SystemGkSentMessage;
class SystemLoadingMessage;
class SystemSubscribeAnswerMessage;
class SystemSubscribeRequestMessage;
class SystemUndecryptedMessage;
class SystemUserNameMessage;
class UnknownMessage;
class UserSdMessage;
class UserSimpleMessage;

// The widgets of the history rows, one per message class; each message's createWidget builds
// its own here. Every widget is new and parentless, read from the message as it is now.
namespace HistoryRows {

QWidget *textBubble(UserSimpleMessage *message);
QWidget *sdBubble(UserSdMessage *message);

QWidget *dateDivider(SystemDateDividerMessage *message);
QWidget *senderHeader(SystemUserNameMessage *message);
QWidget *unknownRow(UnknownMessage *message);
QWidget *undecryptedRow(SystemUndecryptedMessage *message);
QWidget *loadingRow(SystemLoadingMessage *message);

QWidget *keyRequestRow(SystemGkRequestMessage *message);
QWidget *keysSentRow(SystemGkSentMessage *message);

QWidget *subscribeRequestRow(SystemSubscribeRequestMessage *message);
QWidget *subscribeAnswerRow(SystemSubscribeAnswerMessage *message);
QWidget *callRow(SystemCallMessage *message);
QWidget *contactDeleteRow(SystemContactDeleteMessage *message);
QWidget *contactUpdateRow(SystemContactUpdateMessage *message);
QWidget *chatUpdateRow(SystemChatUpdateMessage *message);

// The text of a call, subscription answer or contact row; empty for a kind it does not know.
QString callText(int callKind, bool outgoing);
QString subscribeAnswerText(int answer, bool outgoing);
// The quote a reply starts with.
QString replyQuote(const QString &senderName, const QDateTime &time, const QString &plain);

} // namespace HistoryRows
