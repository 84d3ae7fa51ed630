/*
 * Builds the page of one group chat and turns what the user does there into signals or calls. The
 * constructor makes the model, view, adapter and uploader first, then the header and footer around
 * the view, and last the files and information pages, which take turns with the messages page by
 * show and hide. The menu is rebuilt at each opening, and its choice is acted on after it closes.
 * A chat without a key starts with its footer disabled, and the chat's sgUnblockPanel signal
 * enables it again.
 */
#include "conversations/ChatWidget.h"

#include "app/ServerParameters.h"
#include "chat/ChatModel.h"
#include "chat/ChatView.h"
#include "chat/JsonChatAdapter.h"
#include "common/Helpers.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "conversations/ChatInfoWidget.h"
#include "conversations/ConferenceLink.h"
#include "conversations/ConversationTraffic.h"
#include "conversations/DownloadSaving.h"
#include "conversations/Logging.h"
#include "conversations/MessagePieces.h"
#include "conversations/UploadPlaceholder.h"
#include "core/web/WSClient.h"
#include "files/ChatFilesWidget.h"
#include "ui/widgets/ModalHooks.h"
#include "ui/widgets/QZDLabel.h"
#include "ui/widgets/ZDTextEdit.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QNetworkReply>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOption>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A drop sends at most this many files.
const int DroppedFilesKept = 32;

} // namespace

// The chat must not be null: its id is read in the initializer list. Both ids are copied, so they
// stay readable after the chat is gone, when groupChat dangles and guard reads null.
ChatWidget::ChatWidget(ZD_Chat *chat, QWidget *parent)
    : QWidget(parent)
    , groupChat(chat)
    , guard(chat)
    , ownId(ServerParameters::instance()->myUserId())
    , chatId(chat->id())
{
    // A child of the page, so that the page can be asked for it by name.
    networkManager.setParent(this);
    // The manager is a member held by value and still has a parent. Members are destroyed before
    // the QWidget base deletes its children, so by then it has left the child list and isn't
    // deleted twice.
    networkManager.setObjectName(QStringLiteral("conference_requests"));
    model = new ChatModel(1, this);
    view = new ChatView(ownId, 1, model, this);
    connect(model, &ChatModel::lastMessageTimeChanged, groupChat, &ZDBaseChat::setLastMessageTime);

    connect(view, &ChatView::needToLoadMoreMessages, this, &ChatWidget::tryToLoadMoreMessages);
    // keyNotice is still null when this is connected; the lambda reads it when the signal comes,
    // after drawFooter has set it.
    connect(view, &ChatView::requestGk, this, [this] {
        if (conversation::keyRequestGoes(keyNotice))
            emit sgRequestGK(chatId);
    });
    connect(view, &ChatView::sendGk, this, &ChatWidget::sendGkToMember);
    connect(view, &ChatView::saveToFavorites, this, &ChatWidget::saveToFavorites);
    connect(
        view, &ChatView::requestDestruction, view,
        [this](int messageId) { emit sgRemoveMsg(chatId, messageId); }, Qt::DirectConnection);
    connect(view, &ChatView::uploadComplete, this, &ChatWidget::fileUploadComplete);
    connect(view, &ChatView::fileDownloadCompleted, this,
            [this](const QString &fileName, const QSharedPointer<QTemporaryFile> &file) {
                conversation::saveDownload(this, fileName, file, [this](QFileDialog *dialog) {
                    emit newWatchedWidget(dialog);
                });
            });
    // The quoted text goes above what is typed: a quote "hi" over a typed "ok" gives "hi", a line
    // break and "ok", with the cursor at the end to go on writing.
    connect(
        view, &ChatView::reply, view,
        [this](const QString &text) {
            textEdit->setPlainText(text + QLatin1Char('\n') + textEdit->toPlainText());
            textEdit->setFocus(Qt::OtherFocusReason);
            textEdit->moveCursor(QTextCursor::End);
        },
        Qt::DirectConnection);

    // Queued, so the history is asked for from the event loop, once the constructor is done and
    // whoever made the page has had a chance to connect to its signals.
    QMetaObject::invokeMethod(this, "loadHistory", Qt::QueuedConnection);

    adapter = new JsonChatAdapter(groupChat, false, this);
    // The page outlives its chat until the event loop runs the deferred deletion. In between, code
    // must go through guard or the copied ids, not groupChat.
    connect(groupChat, &QObject::destroyed, this, &QObject::deleteLater);

    loader = new FileLoader(groupChat, ownId, QString(), this);
    connect(loader, &FileLoader::sgUploadStart, this, &ChatWidget::fileUploadStart);
    connect(loader, &FileLoader::sgInternalError, this, &ChatWidget::fileLoadingFailed);

    mainLayout = new QVBoxLayout;
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    auto *pageLayout = new QVBoxLayout;
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    drawHeader(pageLayout);

    auto *historyRow = new QWidget(this);
    auto *rowLayout = new QHBoxLayout(historyRow);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setObjectName(QStringLiteral("messanger_brow_&_foot"));
    auto *inner = new QHBoxLayout;
    inner->setContentsMargins(0, 0, 0, 0);
    inner->addWidget(view, 1);
    rowLayout->addLayout(inner);
    pageLayout->addWidget(historyRow, 1);

    drawFooter(pageLayout);
    connect(groupChat, &ZD_Chat::sgChatUpdate, this, &ChatWidget::updateChat);

    messages = new QWidget(this);
    messages->setObjectName(QStringLiteral("chat_messages_page"));
    messages->setLayout(pageLayout);
    mainLayout->addWidget(messages);

    // Made without a parent: setLayout below hands the widget to this page. The explicit hide
    // keeps it from appearing together with the page when that is first shown.
    files = new ChatFilesWidget(chatId, 1);
    files->hide();
    mainLayout->addWidget(files);
    connect(files, &ChatFilesWidget::clickBack, this, [this] {
        files->hide();
        messages->show();
    });

    auto *info = new ChatInfoWidget(groupChat);
    infoPage = info;
    infoPage->hide();
    mainLayout->addWidget(infoPage);
    connect(info, &ChatInfoWidget::clickBack, this, &ChatWidget::closeChatInfo);
    connect(groupChat, &ZD_Chat::sgChatUpdate, info, &ChatInfoWidget::infoUpdate);

    // Set after the three pages were added, which makes them children of this widget in one go.
    setLayout(mainLayout);
    // Tied to the page, not the chat: a key reply after the page went must not reach it.
    connect(groupChat, &ZD_Chat::sgUnblockPanel, this, [this] { unblockPanel(); },
            Qt::DirectConnection);
    setAcceptDrops(true);
}

// Both are children of the page and would be deleted anyway, but in the order they were made, the
// model first. Deleting them by hand reverses that, and each leaves the child list as it goes.
ChatWidget::~ChatWidget()
{
    // The view reads the model's rows while it goes.
    delete view;
    delete model;
}

void ChatWidget::drawHeader(QVBoxLayout *layout)
{
    qCInfo(lcChatWidget) << "void ChatWidget::drawHeader(QVBoxLayout*)";
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("chat_header"));
    header->setFixedHeight(55);
    header->setStyleSheet(conversation::styleSheetOf("message_header.qss"));
    layout->addWidget(header);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(1, 1, 1, 1);

    auto *title = new QWidget(header);
    auto *titleRow = new QHBoxLayout(title);
    nameLabel = new QZDLabel(title);
    nameLabel->setObjectName(QStringLiteral("chat_name"));
    // A chat's name is shown as written: "<b>x</b>" would otherwise be taken for rich text and
    // appear as a bold x.
    nameLabel->setTextFormat(Qt::PlainText);
    nameLabel->setText(groupChat->name());
    countLabel = new QZDLabel(title);
    countLabel->setObjectName(QStringLiteral("chat_num_users"));
    const int members = groupChat->members().size();
    countLabel->setText(QString::number(members) + tr(" собеседников", nullptr, members));
    titleRow->addWidget(nameLabel);
    titleRow->addWidget(countLabel);

    // The equal stretches on both sides centre the title in the room the buttons leave.
    row->addStretch(1);
    row->addWidget(title);
    row->addStretch(1);
    QZDLabel *call = conversation::imageButton("call_btn_chat", tr("Груповой звонок"), header);
    // The member list is read at the click, so a chat that has lost its members since the header
    // was drawn starts no call.
    connect(call, &QZDLabel::clicked, this, [this] {
        if (!groupChat->members().isEmpty())
            emit sgInitChatCall(chatId);
    });
    row->addWidget(call, 0);
    // Without a service address there is nothing to ask for a room, so the button is left out. The
    // address is read once, while the header is built.
    if (!ServerParameters::instance()->bbbUrl().isEmpty()) {
        QZDLabel *conference = conversation::imageButton("conf_btn_chat", tr("Конференция"), header);
        connect(conference, &QZDLabel::clicked, this, &ChatWidget::createConferenceLink);
        row->addWidget(conference, 0);
    }
    settingsButton = conversation::imageButton("btn_combo_box", tr("Настройки"), header);
    row->addWidget(settingsButton, 0);

    menu = new QMenu(this);
    connect(
        settingsButton, &QZDLabel::clicked, settingsButton,
        [this] {
            rebuildMenu();
            // Acted on once the menu is closed: the page, and the menu with it, may go while an
            // entry's question is open, and must not go from inside the menu's own signal. A
            // menu that went chose nothing.
            if (QAction *chosen =
                    ModalHooks::exec(*menu, settingsButton->mapToGlobal(QPoint(0, 50))))
                chatMenuItemClicked(chosen);
        },
        Qt::DirectConnection);
}

// Sets footer, keyNotice and textEdit, which other methods use without a null check, so it has to
// run in the constructor before any of them can be called.
void ChatWidget::drawFooter(QVBoxLayout *layout)
{
    const conversation::Footer parts = conversation::makeFooter(this);
    footer = parts.widget;
    keyNotice = parts.keyNotice;
    QHBoxLayout *row = parts.row;
    layout->addWidget(footer);

    QZDLabel *fileButton = conversation::imageButton("send_file", tr("Отправить файл"), footer);
    connect(fileButton, &QZDLabel::clicked, this, &ChatWidget::sendFile);
    row->addWidget(fileButton, 1, Qt::AlignBottom);

    textEdit = conversation::messageField(footer);
    connect(textEdit, &ZDTextEdit::sgReturnPressed, this, &ChatWidget::sendMessageEnter);
    row->addWidget(textEdit, 1, Qt::AlignBottom);

    QZDLabel *sendButton = conversation::imageButton("btn_msg", tr("Отправить сообщение"), footer);
    connect(sendButton, &QZDLabel::clicked, this, &ChatWidget::sendMessageEnter);
    row->addWidget(sendButton, 1, Qt::AlignBottom);

    // With no key there is nothing to encrypt with, so writing is held back and the placeholder
    // says why. unblockPanel undoes both the disabling and the placeholder.
    if (groupChat->lastKey().isEmpty()) {
        footer->setEnabled(false);
        textEdit->setPlaceholderText(tr("Идёт запрос ключа у владельца чата"));
        // The page's signals aren't wired yet: this one request goes straight out.
        WSClient::instance()->requestChatGK(chatId);
    }
}

// Kept out of the header because ChatFilesWidget is only declared there, and turning its pointer
// into a QWidget pointer needs the whole class.
QWidget *ChatWidget::filesPage() const
{
    return files;
}

// The widget's enabled state is the one record of the wait. Qt also reports a widget as disabled
// while its parent is, so a disabled page reads the same.
bool ChatWidget::footerWaitsForKey() const
{
    return !footer->isEnabled();
}

// Looks the widgets up by object name, so renaming either one makes its step silently do nothing.
// Calling it on an open footer changes nothing but the placeholder.
void ChatWidget::unblockPanel()
{
    if (auto *panel = findChild<QWidget *>(QStringLiteral("messanger_footer")))
        panel->setEnabled(true);
    if (auto *field = findChild<ZDTextEdit *>(QStringLiteral("text_field")))
        field->setPlaceholderText(QString());
}

// A QWidget subclass doesn't draw its style sheet background by itself; painting the PE_Widget
// primitive does that.
void ChatWidget::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void ChatWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->type() == QEvent::Show) {
        markUnread();
        // Read after markUnread, so that whatever the call changed in the count is already seen
        // here.
        if (groupChat->unreadCount() != 0)
            ContactList::instance()->countSumUnread();
    }
    event->accept();
    textEdit->setFocus(Qt::OtherFocusReason);
}

// The numbers are the codes chatMenuItemClicked switches on and must be changed in both places;
// they don't follow the order on screen, where 7 stands before 5. Ownership is looked up anew at
// each opening.
void ChatWidget::rebuildMenu()
{
    menu->clear();
    const auto add = [this](const QString &text, int data) {
        menu->addAction(text)->setData(data);
    };
    ZD_User *own = ContactList::currentUser();
    // Without a current user the chat counts as someone else's, and the entry for leaving is
    // offered instead of editing and deleting.
    if (own && groupChat->ownerId() == own->id()) {
        add(tr("Редактировать чат"), 1);
        add(tr("Удалить чат"), 2);
    } else {
        add(tr("Покинуть чат"), 3);
    }
    add(tr("Очистить переписку"), 4);
    add(tr("Пометить как прочитанное"), 7);
    add(tr("Информация о чате"), 5);
    add(tr("Файлы чата"), 6);
}

void ChatWidget::chatMenuItemClicked(QAction *item)
{
    if (!item)
        return;
    const auto confirmed = [this](const QString &title, const QString &text) {
        return conversation::confirmed(this, title, text, tr("Да"), tr("Нет"));
    };
    switch (item->data().toInt()) {
    case 1:
        emit sgEditChatRequest(groupChat);
        break;
    case 2:
        if (confirmed(tr("Удалить чат"),
                      tr("Вы уверены, что хотите удалить чат?\nЭто действие нельзя отменить")))
            emit sgRemoveChat(chatId);
        break;
    // Leaving emits the same signal as deleting; here the two differ only in the question asked.
    case 3:
        if (confirmed(tr("Покинуть чат"), tr("Вы уверены, что хотите покинуть чат?")))
            emit sgRemoveChat(chatId);
        break;
    case 4:
        if (confirmed(tr("Очистить переписку"),
                      tr("Вы уверены, что хотите очистить историю переписки?")))
            emit sgClearChat(chatId);
        break;
    case 5:
        infoPage->show();
        messages->hide();
        break;
    case 6:
        files->show();
        messages->hide();
        break;
    case 7:
        // The list stays empty: the request names the chat and no single message.
        emit sgMarkReaded(chatId, QList<int>());
        break;
    default:
        break;
    }
}

void ChatWidget::openChatInfo()
{
    infoPage->show();
    messages->hide();
}

// Hides both side pages, so it leads back to the messages whichever of them was open.
void ChatWidget::closeChatInfo()
{
    infoPage->hide();
    files->hide();
    messages->show();
}

void ChatWidget::updateChat()
{
    const int members = groupChat->members().size();
    // The count is passed twice: to tr, which picks the plural form of the translation, and to
    // arg, which fills in the number.
    countLabel->setText(tr("%1 собеседников", nullptr, members).arg(members));
    if (auto *name = findChild<QLabel *>(QStringLiteral("chat_name")))
        name->setText(groupChat->name());
    // The information page's member list follows the chat's members by itself.
}

// A drag without a list of URLs, such as plain text, isn't accepted here, so its drop doesn't
// reach dropEvent.
void ChatWidget::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list")))
        event->acceptProposedAction();
}

void ChatWidget::dropEvent(QDropEvent *event)
{
    if (event->mimeData()->hasUrls()) {
        // With 40 files dropped, the first 32 go on and the other 8 are left out.
        const QList<QUrl> urls = event->mimeData()->urls().mid(0, DroppedFilesKept);
        // A refused drop is still accepted as an event, so it isn't passed on to a parent widget.
        if (!conversation::canSendDropped(findChild<QLabel *>(QStringLiteral("file_notice")),
                                          urls)) {
            event->accept();
            return;
        }
        QPointer<ChatWidget> self(this);
        for (const QUrl &url : urls) {
            // Each file is sent from its own timer, after the drop handler has returned. The page
            // may go between two files, hence the guarded pointer, and the timer has no parent so
            // that it can still fire and clean up then.
            auto *timer = new QTimer;
            timer->setSingleShot(true);
            timer->setInterval(1);
            const QString path = url.toLocalFile();
            connect(
                timer, &QTimer::timeout, timer,
                [self, path, timer] {
                    if (self)
                        self->sendFileByPath(path);
                    // Released later, not at once, because this code runs inside the timer's own
                    // signal.
                    timer->deleteLater();
                },
                Qt::DirectConnection);
            timer->start();
        }
    }
    event->accept();
}
