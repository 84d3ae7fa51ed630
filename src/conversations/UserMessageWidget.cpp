/*
 * Builds the page of a dialog with one contact, or with oneself when the contact's id is the own
 * one, and turns what the user does on it into signals that carry the contact's id. The
 * constructor joins a history model, its view and a JSON adapter, then puts the header above the
 * view and the footer below it; a second page with the chat's files takes their place on demand.
 * Several requests from the rows go out only after a check that can hold them back with a notice
 * in the footer. Authorisation governs the footer and calls, and the settings menu is made anew at
 * each opening.
 */
#include "conversations/UserMessageWidget.h"

#include "app/ServerParameters.h"
#include "chat/ChatModel.h"
#include "chat/ChatView.h"
#include "chat/JsonAdapter.h"
#include "common/Helpers.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_Group.h"
#include "contacts/ZD_User.h"
#include "conversations/ConversationTraffic.h"
#include "conversations/Logging.h"
#include "conversations/MessagePieces.h"
#include "files/ChatFilesWidget.h"
#include "files/FileLoader.h"
#include "ui/widgets/ModalHooks.h"
#include "ui/widgets/QWidgetClick.h"
#include "ui/widgets/QZDLabel.h"
#include "ui/widgets/ZDTextEdit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QShowEvent>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

// Name of the property that marks the menu's own entries, whose data is an entry code, apart from
// the group entries, whose data is a group id.
const char SettingsEntry[] = "settingsEntry";

// Qt does not match a style sheet's property selectors again when a property changes; taking the
// style off and putting it back makes it do so.
void repolish(QWidget *widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

} // namespace

// contactUser must not be null: its id is read in the initialisers already. The page keeps the
// plain pointer and does not own the contact.
UserMessageWidget::UserMessageWidget(ZD_User *contactUser, QWidget *parent)
    : QWidget(parent)
    , user(contactUser)
    , ownId(ServerParameters::instance()->myUserId())
    , contactId(contactUser->id())
    , favourites(ownId == contactUser->id())
{
    networkManager = new QNetworkAccessManager(this);
    networkManager->setObjectName(QStringLiteral("conference_requests"));
    model = new ChatModel(favourites ? 2 : 0, this);
    view = new ChatView(ownId, favourites ? 2 : 0, model, this);
    connect(model, &ChatModel::lastMessageTimeChanged, user, &ZDBaseChat::setLastMessageTime);

    connect(view, &ChatView::needToLoadMoreMessages, this,
            &UserMessageWidget::tryToLoadMoreMessages);
    connect(view, &ChatView::requestGk, this, [this] {
        if (conversation::keyRequestGoes(keyNotice))
            emit sgRequestGK(contactId);
    });
    connect(view, &ChatView::sendGk, this, [this](int) { sendGkToContact(); });
    // Held by value in the two connections below, as it is a local of the constructor. It reads
    // keyNotice through the page when a row is answered, by which time buildFooter has set it.
    const auto answerGoes = [this] {
        return conversation::rowAnswerGoes(
            keyNotice, "answer",
            tr("Нет соединения с сервером: ответ на запрос авторизации не "
               "отправлен. Ответьте ещё раз, когда соединение восстановится."));
    };
    connect(view, &ChatView::subscribeAccepted, this, [this, answerGoes] {
        if (answerGoes())
            emit sgSubscribeAccept(contactId);
    });
    connect(view, &ChatView::subscribeCanceled, this, [this, answerGoes] {
        if (answerGoes())
            emit sgSubscribeCancel(contactId);
    });
    connect(view, &ChatView::showSdMessage, this, [this](int messageId) {
        if (conversation::rowAnswerGoes(
                keyNotice, "show",
                tr("Нет соединения с сервером: сообщение не открыто. Нажмите "
                   "«Показать» ещё раз, когда соединение восстановится.")))
            emit sgShowSDMessage(contactId, messageId);
    });
    connect(view, &ChatView::requestDestruction, this,
            [this](int messageId) { emit sgRemoveMsg(contactId, messageId); });
    connect(view, &ChatView::saveToFavorites, this, &UserMessageWidget::saveToFavorites);
    // The quoted text goes above what is typed already: a quote "a" over a typed "b" gives "a", a
    // line break and "b". The cursor ends after "b", so typing goes on from there.
    connect(view, &ChatView::reply, this, [this](const QString &text) {
        textEdit->setPlainText(text + QLatin1Char('\n') + textEdit->toPlainText());
        textEdit->setFocus();
        textEdit->moveCursor(QTextCursor::End);
    });

    connect(view, &ChatView::uploadComplete, this, &UserMessageWidget::fileUploadComplete);
    connect(view, &ChatView::fileDownloadCompleted, this,
            &UserMessageWidget::fileDownloadCompleted);

    // Queued because loadHistory needs the adapter, made just below, and because whoever creates
    // the page can connect to getHistory only after the constructor has returned. It is called by
    // name, so it must stay a slot or invokable.
    QMetaObject::invokeMethod(this, "loadHistory", Qt::QueuedConnection);

    adapter = new JsonAdapter(user, favourites, this);
    // The page's pointer to the contact is of no use once the contact is destroyed, so the page
    // goes with it.
    connect(user, &QObject::destroyed, this, &QObject::deleteLater);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader(), 0);
    column->addWidget(view, 1);
    column->addWidget(buildFooter(), 0);
    mainPage = new QWidget(this);
    mainPage->setObjectName(QStringLiteral("main_page"));
    mainPage->setLayout(column);
    // Serves the server's announced uploads; the dialog's own files go through their
    // placeholders' loaders.
    fileLoader = new FileLoader(user, ownId, QString(), this);
    connect(fileLoader, &FileLoader::sgUploadStart, this, &UserMessageWidget::fileUploadStart);
    connect(fileLoader, &FileLoader::sgLoadProgress, this, &UserMessageWidget::fileUploadProgress);
    // This loader has no placeholder and no name to tell, hence 0 and the empty string. With an
    // empty name tellUploadFailed would say nothing for other errors, so just the size limit is
    // passed on.
    connect(fileLoader, &FileLoader::sgInternalError, this, [this](FileLoader::Error error) {
        if (error == FileLoader::FILE_SIZE_EXCEEDED)
            uploadFailed(0, QString(), error);
    });

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(mainPage);
    // Made without a parent; adding it to the page's layout makes it a child of the page.
    files = new ChatFilesWidget(contactId, 0, nullptr);
    files->setObjectName(QStringLiteral("file_page"));
    row->addWidget(files);
    files->hide();
    connect(files, &ChatFilesWidget::clickBack, this, [this] { showFilePage(false); });
    setAcceptDrops(true);
}

UserMessageWidget::~UserMessageWidget()
{
    // The view reads the model's rows while it goes.
    delete view;
    // Both are children below the page, and Qt would delete the model, the earlier child, first.
    // The explicit deletes turn that order round.
    delete model;
}

// Makes headInfo, the buttons and the still empty menu. In a dialog with oneself callButton is not
// made and no status is drawn.
QWidget *UserMessageWidget::buildHeader()
{
    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("message_header"));
    header->setFixedHeight(55);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(1, 1, 1, 1);

    headInfo = new QWidgetClick(header);
    // Made as a dialog window; here it is part of the header row.
    headInfo->setWindowFlags(Qt::Widget);
    headInfo->setObjectName(QStringLiteral("head_info"));
    auto *info = new QHBoxLayout(headInfo);
    auto *dot = new QLabel(headInfo);
    dot->setObjectName(QStringLiteral("rs"));
    auto *name = new QLabel(favourites ? tr("Избранное") : user->name(), headInfo);
    name->setObjectName(QStringLiteral("un"));
    // The name comes from the contact: markup in it is shown as characters, not rendered.
    name->setTextFormat(Qt::PlainText);
    auto *presence = new QLabel(headInfo);
    presence->setObjectName(QStringLiteral("us"));
    info->addWidget(dot);
    info->addWidget(name);
    info->addWidget(presence);

    row->addStretch(1);
    row->addWidget(headInfo);
    row->addStretch(1);
    if (!favourites) {
        callButton = conversation::imageButton("call_btn", tr("Вызвать абонента"), header);
        connect(callButton, &QZDLabel::clicked, this, &UserMessageWidget::requestCall);
        row->addWidget(callButton);
        // Read once, as the header is built: an address that comes later adds no button to an open
        // page.
        if (!ServerParameters::instance()->bbbUrl().isEmpty()) {
            auto *conference = conversation::imageButton("conf_btn_chat", tr("Конференция"), header);
            connect(conference, &QZDLabel::clicked, this,
                    &UserMessageWidget::createConferenceLink);
            row->addWidget(conference);
        }
    }
    settingsButton = conversation::imageButton("btn_combo_box", tr("Настройки"), header);
    row->addWidget(settingsButton);

    menu = new QMenu(this);
    // The menu is filled at each click, so its entries follow the authorisation and the groups of
    // that moment.
    connect(settingsButton, &QZDLabel::clicked, this, [this] {
        rebuildMenu();
        // Acted on once the menu is closed: the page, and the menu with it, may go while an
        // entry's question is open, and must not go from inside the menu's own signal. A menu
        // that went chose nothing.
        if (QAction *chosen = ModalHooks::exec(*menu, settingsButton->mapToGlobal(QPoint(0, 50))))
            chatMenuItemClicked(chosen);
    });

    if (!favourites)
        drawChatStatus();
    header->setStyleSheet(conversation::styleSheetOf("message_header.qss"));
    return header;
}

// Sets footer, textEdit and both notice labels, which the sending code and the lambdas of the
// constructor rely on.
QWidget *UserMessageWidget::buildFooter()
{
    const conversation::Footer parts = conversation::makeFooter(this);
    footer = parts.widget;
    keyNotice = parts.keyNotice;
    // Says what happened to files a drop left out or an upload lost.
    dropNoticeLabel = parts.fileNotice;
    QHBoxLayout *row = parts.row;

    fileButton = conversation::imageButton("send_file", tr("Отправить файл"), footer);
    connect(fileButton, &QZDLabel::clicked, this, &UserMessageWidget::sendFile);
    row->addWidget(fileButton, 1, Qt::AlignBottom);

    textEdit = conversation::messageField(footer);
    connect(textEdit, &ZDTextEdit::sgReturnPressed, this, &UserMessageWidget::sendMessageEnter);
    row->addWidget(textEdit, 1, Qt::AlignTop);

    // A dialog with oneself has no self-destruct button, picker or menu; the methods that use them
    // in UserMessageTraffic.cpp test for that.
    if (!favourites) {
        sdButton = conversation::imageButton("send_msg", tr("Временное сообщение"), footer);
        createSDMenu();
        connect(sdButton, &QZDLabel::clicked, this, &UserMessageWidget::openMenuMsgTimeLive);
        row->addWidget(sdButton, 1, Qt::AlignBottom);
    }
    sendButton = conversation::imageButton("btn_msg", tr("Отправить сообщение"), footer);
    connect(sendButton, &QZDLabel::clicked, this, &UserMessageWidget::sendMessageEnter);
    row->addWidget(sendButton, 1, Qt::AlignBottom);

    // Has to come after textEdit and footer are set, as it changes both.
    applyAuthorisation();
    connect(user, &ZD_User::sgAuthTypeChanged, this, [this] { applyAuthorisation(); });
    return footer;
}

// Closes an unauthorised dialog but does not open it again: for an authorised one it returns
// without a change. It is subscribeAccepted that enables the footer, clears the placeholder text
// and allows calls.
void UserMessageWidget::applyAuthorisation()
{
    // A dialog with oneself has nobody to authorise it.
    const CLDeclarations::AuthType auth = user->authType();
    if (favourites || auth == CLDeclarations::Authed)
        return;
    textEdit->setPlaceholderText(auth == CLDeclarations::Requested ? tr("Запрос авторизации отправлен")
                                                                   : tr("Требуется авторизация"));
    // Disabling the footer disables the text field and all buttons in it at once. The call button
    // is in the header and stays clickable; canCall makes requestCall explain instead.
    footer->setEnabled(false);
    canCall = false;
}

// A subclass of QWidget does not paint its style sheet's background and border by itself; this
// draws them.
void UserMessageWidget::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void UserMessageWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // In spite of the name this sends read receipts: for the ids left in pendingRead by records
    // that came with markreaded false.
    markUnread();
    if (user->unreadCount() != 0)
        ContactList::instance()->countSumUnread();
    event->accept();
    textEdit->setFocus(Qt::OtherFocusReason);
    // The page comes up on the messages, even if it was hidden while showing the files.
    showFilePage(false);
}

// The two pages share one layout, and exactly one of them is visible at a time.
void UserMessageWidget::showFilePage(bool shown)
{
    files->setVisible(shown);
    mainPage->setVisible(!shown);
}

// Any status other than Online is drawn as offline. Needs headInfo and its labels, so buildHeader
// calls it after making them.
void UserMessageWidget::drawChatStatus()
{
    headInfo->setProperty("status", user->status() == CLDeclarations::Online
                                        ? QStringLiteral("online")
                                        : QStringLiteral("offline"));
    // The style sheet colours the dot and the text by the property of their parent: each of
    // them is polished again, not the parent alone.
    repolish(headInfo);
    for (QLabel *label : headInfo->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
        repolish(label);
}

void UserMessageWidget::requestCall()
{
    if (canCall) {
        emit sgRequestCall(contactId);
        return;
    }
    ModalHooks::message(QMessageBox::Information, nullptr, tr("Пользователь не авторизирован"),
                        tr("Для совершения вызова необходима авторизация"));
}

// The entry codes given here are read back in chatMenuItemClicked, so the two must change
// together.
void UserMessageWidget::rebuildMenu()
{
    // clear() takes away a submenu's entry but not the submenu, which is a child of the menu:
    // without this, one more would be left behind at each opening.
    for (QMenu *old : menu->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly))
        old->deleteLater();
    menu->clear();
    const auto add = [this](const QString &text, int data) {
        QAction *action = menu->addAction(text);
        action->setData(data);
        action->setProperty(SettingsEntry, true);
    };
    // Offered while a request is waiting too, so that it can be sent again.
    if (!favourites && user->authType() != CLDeclarations::Authed)
        add(tr("Запросить авторизацию"), 1);
    if (!favourites && ContactList::instance()->viewMode() != 3)
        add(tr("Удалить"), 0);
    add(tr("Очистить переписку"), 2);
    if (!favourites)
        add(tr("Пометить как прочитанное"), 3);
    add(tr("Файлы чата"), 4);
    if (favourites)
        return;
    auto *groups = new QMenu(tr("Переместить в группу"), menu);
    for (ZD_Group *group : ContactList::instance()->groups()) {
        // Groups that hold the contact already are left out, so the submenu may be empty.
        if (group->hasMember(user))
            continue;
        groups->addAction(group->name())->setData(group->id());
    }
    // Group entries are acted on here. The same action is then returned by the menu's exec and
    // reaches chatMenuItemClicked, which passes it over for lack of the property.
    connect(groups, &QMenu::triggered, this, [this](QAction *action) {
        emit sgMoveUserToGroup(contactId, action->data().toInt());
    });
    menu->addMenu(groups);
}

// Without the property check, a move to a group with id 2 would be read as code 2 and ask to clear
// the history.
void UserMessageWidget::chatMenuItemClicked(QAction *action)
{
    // A group entry reaches this menu too; its data is a group id, not an entry code.
    if (!action || !action->property(SettingsEntry).toBool())
        return;
    const auto confirmed = [this](const QString &title, const QString &text) {
        return conversation::confirmed(this, title, text, tr("Да"), tr("No"));
    };
    switch (action->data().toInt()) {
    case 1:
        emit sgUserSubscribeRequest(contactId);
        break;
    case 0:
        if (confirmed(tr("Удаление контакта"), tr("Вы уверены, что хотите удалить контакт?")))
            emit sgContactDelete(contactId);
        break;
    // Only asks for the deletion: the rows stay on the page until clearHistory is called.
    case 2:
        if (confirmed(tr("Очистить переписку"),
                      tr("Вы уверены, что хотите очистить историю переписки?")))
            emit sgDeleteHistory(contactId);
        break;
    // Sends an empty list instead of ids; pendingRead is left as it is for the next markUnread.
    case 3:
        emit sgMarkReaded(contactId, QList<int>());
        break;
    case 4:
        showFilePage(true);
        break;
    default:
        break;
    }
}
