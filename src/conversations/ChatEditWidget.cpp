/*
 * Edits a group chat, or makes a new one when no chat is set, and hands the result out through
 * saveChat(). createChat() checks the name, gathers the members and takes a snapshot of the
 * entries; if public keys are missing they are requested first, and finishSave() continues from
 * the snapshot. It then makes a new chat key and wraps it for every member, and a failure for any
 * one of them refuses the whole save. A form number ties each snapshot to the form it came from,
 * so a late answer leaves a newer form alone.
 */
#include "conversations/ChatEditWidget.h"

#include "app/ServerParameters.h"
#include "app/Settings.h"
#include "common/Helpers.h"
#include "contacts/ContactList.h"
#include "contacts/ContactSelectionWidget.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "conversations/ChatInfoWidget.h"
#include "core/crypto/ZD_Crypt.h"
#include "files/FileSaving.h"
#include "ui/widgets/ClickableLabel.h"
#include "ui/widgets/ModalHooks.h"
#include "ui/widgets/OutsidePicture.h"
#include "ui/widgets/UnsentNotice.h"

#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSpacerItem>
#include <QStyle>
#include <QVBoxLayout>

namespace {

const char StyleDir[] = ":/style/newStyle";
const char SaveKind[] = "chatSave";

QString unsavedText()
{
    return ChatEditWidget::tr("Нет соединения с сервером: чат не сохранён. Сохраните его ещё раз, "
                              "когда соединение восстановится.");
}

QString membersText(int count)
{
    // The count also picks the English singular or plural.
    return ChatEditWidget::tr("%1 участников", nullptr, count).arg(count);
}

} // namespace

ChatEditWidget::ChatEditWidget(QWidget *parent)
    : QWidgetClick(parent)
{
    // A page of the section, not a window of its own.
    setWindowFlags(Qt::Widget);
    // A name given from outside is kept; the default only fills an empty one.
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ChatEditWidget"));
    resize(569, 484);
    // A pixel under 500: beside the 300 px left column and the splitter's 1 px handle it fits
    // the right column of the window at its least width of 800.
    setMinimumSize(499, 0);
    setAutoFillBackground(false);
    setWindowTitle(QStringLiteral("Form"));

    auto *gridLayout = new QGridLayout(this);
    // The style's own right and bottom margins stay, while the header touches the top and left
    // edges.
    const QMargins defaults = gridLayout->contentsMargins();
    gridLayout->setContentsMargins(0, 0, defaults.right(), defaults.bottom());

    headerWidget = new QWidget(this);
    headerWidget->setObjectName(QStringLiteral("headerWidget"));
    headerWidget->setMinimumSize(0, 60);
    // 16777215 is Qt's largest widget size, so the width is unlimited while the height is pinned
    // to 60.
    headerWidget->setMaximumSize(16777215, 60);
    auto *horizontalLayout = new QHBoxLayout(headerWidget);
    horizontalLayout->setContentsMargins(25, 10, 25, 10);
    chatNameLabel = new QLabel(headerWidget);
    chatNameLabel->setObjectName(QStringLiteral("chatNameLabel"));
    chatNameLabel->setTextFormat(Qt::PlainText);
    QFont bold(QStringLiteral("DejaVu Sans"), 9);
    bold.setWeight(75);
    chatNameLabel->setFont(bold);
    chatNameLabel->setFrameShape(QFrame::NoFrame);
    horizontalLayout->addWidget(chatNameLabel);
    memberCountLabel = new QLabel(headerWidget);
    memberCountLabel->setObjectName(QStringLiteral("memberCountLabel"));
    memberCountLabel->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 9));
    horizontalLayout->addWidget(memberCountLabel);
    // The header spans rows 0 and 1, which is why the rest of the form goes into row 2.
    gridLayout->addWidget(headerWidget, 0, 0, 2, 1);

    auto *mainLayout = new QGridLayout;
    mainLayout->setContentsMargins(25, 25, 25, 5);
    chatIconLabel = new ClickableLabel(this);
    chatIconLabel->setObjectName(QStringLiteral("chatIconLabel"));
    chatIconLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    chatIconLabel->setMinimumSize(120, 120);
    chatIconLabel->setCursor(Qt::PointingHandCursor);
    mainLayout->addWidget(chatIconLabel, 1, 0);

    auto *chatNameLayout = new QVBoxLayout;
    chatNameLayout->setSpacing(5);
    chatNameLayout->setContentsMargins(10, 10, 10, 10);
    chatNameLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
    chatNameEdit = new QLineEdit(this);
    chatNameEdit->setObjectName(QStringLiteral("chatNameEdit"));
    chatNameEdit->setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::Fixed);
    chatNameEdit->setMaximumWidth(210);
    chatNameEdit->setFont(QFont(QStringLiteral("Ubuntu"), 12));
    chatNameEdit->setFrame(false);
    chatNameEdit->setPlaceholderText(tr("Название группового чата"));
    chatNameLayout->addWidget(chatNameEdit);
    membersCountEdit = new QLineEdit(this);
    membersCountEdit->setObjectName(QStringLiteral("membersCountEdit"));
    membersCountEdit->setReadOnly(true);
    membersCountEdit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QFont small = membersCountEdit->font();
    small.setPointSize(9);
    membersCountEdit->setFont(small);
    membersCountEdit->setFocusPolicy(Qt::StrongFocus);
    membersCountEdit->setFrame(false);
    membersCountEdit->setCursorMoveStyle(Qt::LogicalMoveStyle);
    // A placeholder: the updateView() call at the end of the constructor replaces it with the
    // count for a new chat.
    membersCountEdit->setText(membersText(0));
    chatNameLayout->addWidget(membersCountEdit);
    chatNameLayout->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
    mainLayout->addLayout(chatNameLayout, 1, 1);

    contactSelectionWidget = new ContactSelectionWidget(this);
    contactSelectionWidget->setObjectName(QStringLiteral("contactSelectionWidget"));
    contactSelectionWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    mainLayout->addWidget(contactSelectionWidget, 3, 0, 1, 2);

    saveNotice = new QLabel(this);
    saveNotice->setObjectName(QStringLiteral("saveNotice"));
    saveNotice->setTextFormat(Qt::PlainText);
    saveNotice->setWordWrap(true);
    saveNotice->hide();
    mainLayout->addWidget(saveNotice, 4, 0, 1, 2);

    auto *controlButtonsLayout = new QHBoxLayout;
    controlButtonsLayout->setSpacing(20);
    controlButtonsLayout->setContentsMargins(10, 10, 10, 0);
    createButton = new QPushButton(tr("Создать"), this);
    createButton->setObjectName(QStringLiteral("createButton"));
    createButton->setMinimumSize(120, 40);
    createButton->setFlat(true);
    controlButtonsLayout->addWidget(createButton);
    cancelButton = new QPushButton(tr("Отмена"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    cancelButton->setMinimumSize(120, 40);
    cancelButton->setFlat(true);
    controlButtonsLayout->addWidget(cancelButton);
    controlButtonsLayout->addItem(
        new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    mainLayout->addLayout(controlButtonsLayout, 5, 0, 1, 2);
    gridLayout->addLayout(mainLayout, 2, 0);

    updateView();
    setStyleSheet(QString::fromLatin1(
        readFile(QLatin1String(StyleDir) + QLatin1String("/qss/Forms/Chat/chateditwidget.qss"))));

    // Connected after the first updateView(), so nothing it does to the widgets can reach these
    // slots.
    connect(createButton, &QPushButton::clicked, this, &ChatEditWidget::createChat);
    connect(cancelButton, &QPushButton::clicked, this, &ChatEditWidget::cancelCreateChat);
    connect(chatIconLabel, &ClickableLabel::clicked, this, &ChatEditWidget::selectChatIcon);
    // textEdited comes from the user's typing only, not from the setText() calls the form makes
    // itself.
    connect(chatNameEdit, &QLineEdit::textEdited, this, &ChatEditWidget::chatNameChanged);
    connect(contactSelectionWidget, &ContactSelectionWidget::countChanged, this,
            &ChatEditWidget::countChanged);
}

QLabel *ChatEditWidget::iconLabel() const
{
    return chatIconLabel;
}

void ChatEditWidget::setChat(ZDBaseChat *chat)
{
    newForm();
    // Null, or a conversation that is not a group chat, leaves no edited chat, and the form
    // becomes the one for creating. This must come before updateView(), which picks its texts by
    // it.
    editedChat = qobject_cast<ZD_Chat *>(chat);
    updateView();
}

void ChatEditWidget::newForm()
{
    // A save still waiting for keys keeps its old number. It goes on, but no longer clears the
    // fields or enables the button, since both now belong to another form.
    ++form;
    createButton->setEnabled(true);
}

void ChatEditWidget::updateView()
{
    // An icon picked on the previous form must not go out with the next save.
    pickedIcon.clear();
    chatNameEdit->setMaxLength(NameLength);
    contactSelectionWidget->reset();
    if (!editedChat) {
        createButton->setText(tr("Создать"));
        chatNameLabel->setAlignment(Qt::AlignCenter);
        chatNameLabel->setText(tr("Создание группового чата"));
        chatIconLabel->setPixmap(
            QPixmap(QLatin1String(StyleDir) + QLatin1String("/pics/chat/group_chat_image.png")));
        // A new chat starts with one member, the account's own user.
        membersCountEdit->setText(membersText(1));
        memberCountLabel->hide();
        return;
    }
    createButton->setText(tr("Сохранить"));
    chatNameLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The heading keeps the chat's stored name while the field below is being edited.
    chatNameLabel->setText(editedChat->name());
    chatNameEdit->setText(editedChat->name());
    const QString count = membersText(editedChat->members().size() + 1);
    memberCountLabel->setText(count);
    membersCountEdit->setText(count);
    // A chat without an icon of its own shows the same stock picture as a new one.
    if (editedChat->iconData().isEmpty())
        chatIconLabel->setPixmap(
            QPixmap(QLatin1String(StyleDir) + QLatin1String("/pics/chat/group_chat_image.png")));
    else
        showIcon(editedChat->iconData());
    memberCountLabel->show();
}

// Returns the name and the selection to what the edited chat has, or empties both for a new chat.
// The selection is set last, on a picker that was just reset and initialised.
void ChatEditWidget::resetForm()
{
    ++resetCount;
    newForm();
    setNameEmpty(false);
    contactSelectionWidget->reset();
    contactSelectionWidget->init();
    if (editedChat) {
        chatNameEdit->setText(editedChat->name());
        contactSelectionWidget->setSelectedIds(editedChat->members());
    } else {
        chatNameEdit->clear();
        contactSelectionWidget->setSelectedIds({});
    }
}

void ChatEditWidget::setNameEmpty(bool empty)
{
    // The style sheet reads this property only when the widget is polished, so without the two
    // calls below the field would keep its old look.
    chatNameEdit->setProperty("empty", empty);
    chatNameEdit->style()->unpolish(chatNameEdit);
    chatNameEdit->style()->polish(chatNameEdit);
}

void ChatEditWidget::chatNameChanged(const QString &)
{
    setNameEmpty(false);
}

void ChatEditWidget::countChanged(int count)
{
    // The picker counts the chosen contacts only; the extra one is the account's own user. Three
    // chosen contacts show as 4 members.
    memberCountLabel->setText(membersText(count + 1));
    membersCountEdit->setText(membersText(count + 1));
}

void ChatEditWidget::showEvent(QShowEvent *event)
{
    QWidgetClick::showEvent(event);
    // Each time the page is shown, typing goes straight into the name field.
    chatNameEdit->setFocus(Qt::OtherFocusReason);
}

void ChatEditWidget::refuse(const QString &text)
{
    // It answers a key reply: shown without a loop of its own.
    ModalHooks::openMessage(QMessageBox::Warning, this, tr("Чат не сохранён"), text);
}

void ChatEditWidget::createChat()
{
    const QVector<ZDModelAbstract *> selected = contactSelectionWidget->selectedIds();
    const QString name = chatNameEdit->text().trimmed();
    // The field shows the name as it will be saved. A name of spaces only becomes empty here and
    // is refused below.
    chatNameEdit->setText(name);
    if (name.isEmpty()) {
        setNameEmpty(true);
        return;
    }

    PendingSave save;
    // An id of 0 marks a chat that does not exist yet.
    save.chatId = editedChat ? editedChat->id() : 0;
    save.name = name;
    // Empty unless an icon was picked since the form was last set up, even if the edited chat has
    // one.
    save.icon = pickedIcon;
    // Ids already in the save, so that a user who appears twice in the selection, or in both the
    // selection and the chat, is added once.
    QSet<int> taken;
    ContactList *list = ContactList::instance();
    for (ZDModelAbstract *item : selected) {
        if (auto *user = qobject_cast<ZD_User *>(item); user && !taken.contains(user->id())) {
            taken.insert(user->id());
            save.members << user;
        }
    }
    // Members the picker never lists (not authorised, or known from the chat only) stay: the
    // user had no way to keep them.
    if (editedChat) {
        QSet<int> listed;
        // As the picker fills its rows: authorised contacts only.
        for (ZDModelAbstract *item :
             list->organizedItems(4, ServerParameters::instance()->myUserId())) {
            auto *user = qobject_cast<ZD_User *>(item);
            if (user && user->authType() == CLDeclarations::Authed)
                listed.insert(user->id());
        }
        // Say the chat has A, whom the picker lists, and B, whom it does not. If the user unticks
        // A, A is listed but not taken and drops out; B is neither and is added back. The own user
        // is skipped because it is appended separately later.
        for (ZDModelAbstract *member : editedChat->members()) {
            auto *user = qobject_cast<ZD_User *>(member);
            if (user && !list->isMyId(user->id()) && !listed.contains(user->id())
                && !taken.contains(user->id())) {
                taken.insert(user->id());
                save.members << user;
            }
        }
    }
    // The own user is not in the list yet, so two others make the required three. Members kept
    // from the chat count too: one ticked contact and one kept member are enough.
    if (save.members.size() < 2) {
        ModalHooks::message(QMessageBox::NoIcon, this, QString(),
                            tr("Количество пользователей должно быть не менее трех"));
        return;
    }
    // Added after the count check, and needed because the chat key is wrapped for the own user
    // like for the others.
    if (ZD_User *own = ContactList::currentUser())
        save.members << own;
    // Remembers which form the snapshot came from, for keepForm() and the clean-up after sending.
    save.form = form;
    // Nothing of the form goes before the save can reach the server.
    if (!canSave(save))
        return;

    // Only the ids without a key are requested; if there are none, the save finishes at once
    // without a wait.
    QVector<int> missing;
    for (const QPointer<ZD_User> &member : qAsConst(save.members)) {
        if (member && !member->hasPublicKey())
            missing << member->id();
    }
    if (missing.isEmpty()) {
        finishSave(save);
        return;
    }
    // The form stays as it is while the keys are fetched, and is not saved twice meanwhile.
    createButton->setEnabled(false);
    // The answer may come after the widget is gone, so both callbacks check this pointer first.
    // The save is captured by value and so does not depend on the fields, while its member
    // pointers turn null if a user is deleted meanwhile.
    QPointer<ChatEditWidget> self(this);
    ZD_Crypt::instance()->requestPublicKeys(
        missing,
        [self, save] {
            if (self)
                self->finishSave(save);
        },
        [self, save] {
            // The connection went with the request.
            if (!self)
                return;
            UnsentNotice::tell(self->saveNotice, SaveKind, unsavedText());
            self->keepForm(save);
        });
}

// On false the entries stay and the button works again, so callers only have to return.
bool ChatEditWidget::canSave(const PendingSave &save)
{
    if (UnsentNotice::canSend(saveNotice, SaveKind, unsavedText()))
        return true;
    keepForm(save);
    return false;
}

void ChatEditWidget::keepForm(const PendingSave &save)
{
    // A late failure from an older form must not enable the button of a newer one, which may
    // itself be waiting for keys.
    if (save.form == form)
        createButton->setEnabled(true);
}

void ChatEditWidget::finishSave(const PendingSave &save)
{
    // The keys came from the event loop: the connection may have gone meanwhile.
    if (!canSave(save))
        return;
    // Refused as a whole rather than saving a chat some members can't read.
    QStringList keyless;
    // Users may have been deleted and keys may still be missing after the request. All such
    // members are collected so that one message names them together.
    for (const QPointer<ZD_User> &member : save.members) {
        if (!member || !member->hasPublicKey())
            keyless << (member ? member->name() : tr("(удалён)"));
    }
    if (!keyless.isEmpty()) {
        keepForm(save);
        refuse(tr("Нет открытого ключа у участников: %1. Чат не сохранён.")
                   .arg(keyless.join(QStringLiteral(", "))));
        return;
    }
    // Each save makes its own 32-byte key, also when an existing chat is edited, so every member
    // needs a newly wrapped copy.
    const QByteArray chatKey = ZD_Crypt::randomData(32, true);
    // A result of any other length counts as a failure, before anything is encrypted with it.
    if (chatKey.size() != 32) {
        keepForm(save);
        refuse(tr("Не удалось создать ключ чата. Чат не сохранён."));
        return;
    }
    QMap<ZDModelAbstract *, QByteArray> keys;
    // Null members were refused above, so they are used here without a check. The keyless list is
    // empty at this point and now collects those for whom wrapping the key failed.
    for (const QPointer<ZD_User> &member : save.members) {
        const QByteArray wrapped = ZD_Crypt::instance()->encryptForUser(member, chatKey);
        if (wrapped.isEmpty())
            keyless << member->name();
        else
            keys.insert(member.data(), wrapped);
    }
    if (!keyless.isEmpty()) {
        keepForm(save);
        refuse(tr("Открытый ключ не подходит у участников: %1. Чат не сохранён.")
                   .arg(keyless.join(QStringLiteral(", "))));
        return;
    }
    // Sent only once every member has a wrapped key, and from the snapshot rather than from the
    // fields, which may show another chat by now.
    emit saveChat(save.chatId, save.name, save.icon, keys);
    UnsentNotice::sent(saveNotice, SaveKind);
    // The icon now belongs to the saved chat: a later cancel leaves it.
    if (iconChangedChat && iconChangedChat->id() == save.chatId)
        iconChangedChat.clear();
    // What the user entered since on another form stays.
    if (save.form != form)
        return;
    newForm();
    // Cleared before updateView(), so the page turns into the form for a new chat.
    editedChat.clear();
    updateView();
    // updateView() leaves the name field alone when no chat is edited, so it is emptied
    // separately.
    chatNameEdit->clear();
}

void ChatEditWidget::cancelCreateChat()
{
    newForm();
    // A picked icon went to the chat list at once; without a save it goes back.
    if (iconChangedChat)
        iconChangedChat->setIconData(iconBefore);
    // Forgotten after the restore, so that a later cancel cannot put this old icon back over a
    // newer one.
    iconChangedChat.clear();
    chatNameEdit->clear();
    contactSelectionWidget->reset();
    editedChat.clear();
    updateView();
    // Comes last, when the form is already empty and set up for a new chat.
    emit back();
}

void ChatEditWidget::selectChatIcon()
{
    const QString caption = tr("Выберете файл");
    const QString filter = QStringLiteral("(*.png *.jpg)");
    // Empty also when the editor went while it was open.
    const QString path = FileSystem::FileSaving::askOpenPath(
        {this, caption, QDir::homePath(), filter,
         [this](QFileDialog *dialog) { emit newWatchedWidget(dialog); }});
    if (!path.isEmpty())
        useIconFile(path);
}

void ChatEditWidget::useIconFile(const QString &path)
{
    // A picture that can't be used comes back null with the reason in its refusal text; the icon
    // shown and the one picked earlier then stay as they were.
    const OutsidePicture::Icon icon = OutsidePicture::pickedIcon(path, IconSide);
    if (icon.picture.isNull()) {
        ModalHooks::message(QMessageBox::Warning, this, tr("Иконка не изменена"), icon.refusal);
        return;
    }
    const QByteArray &text = icon.text;
    if (editedChat) {
        // Only the first pick for a chat records the icon to return to. With icon A, picking B and
        // then C keeps A, so a cancel restores A and not B.
        if (iconChangedChat != editedChat) {
            iconChangedChat = editedChat;
            iconBefore = editedChat->iconData();
        }
        // Applied to the chat at once, ahead of any save; cancelCreateChat() takes it back.
        editedChat->setIconData(text);
    }
    // The same text is kept for the save and drawn as the preview, for a new chat as well.
    pickedIcon = text;
    showIcon(text);
}

void ChatEditWidget::showIcon(const QByteArray &iconText)
{
    // Drawn by the chat information page's own function, so an icon looks the same in both places.
    chatIconLabel->setPixmap(ChatInfoWidget::chatIcon(iconText));
}
