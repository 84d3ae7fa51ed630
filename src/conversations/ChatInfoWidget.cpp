/*
 * Builds a page that presents one group chat and redraws its icon, name and member count on
 * demand. The constructor lays out the widgets with placeholder texts, hands the chat to the
 * member list, applies the style sheet and then calls infoUpdate once to replace the placeholders.
 * From then on infoUpdate reads the chat afresh at each call, while the icon passes through a
 * cache so that an unchanged one isn't decoded again. The chat is held by a guarded pointer, so
 * the page can outlive it.
 */
#include "conversations/ChatInfoWidget.h"

#include "common/Helpers.h"
#include "contacts/ChatMemberList.h"
#include "contacts/ZD_Chat.h"
#include "ui/widgets/OutsidePicture.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

const char StyleDir[] = ":/style/newStyle";

// The path must begin with a slash, since it is joined directly to the folder. A resource that
// can't be loaded gives a null pixmap, not an error.
QPixmap stylePicture(const char *path)
{
    return QPixmap(QLatin1String(StyleDir) + QLatin1String(path));
}

} // namespace

ChatInfoWidget::ChatInfoWidget(ZD_Chat *chat, QWidget *parent)
    : QWidget(parent)
    , shownChat(chat)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("ChatInfoWidget"));
    resize(721, 729);
    setWindowTitle(QStringLiteral("Form"));

    auto *verticalLayout = new QVBoxLayout(this);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("header"));
    header->setMinimumSize(0, 55);
    // Equal minimum and maximum heights fix the header at 55 pixels; 16777215 is Qt's own "no
    // limit" for the width.
    header->setMaximumSize(16777215, 55);
    auto *headerRow = new QHBoxLayout(header);
    const QMargins defaults = headerRow->contentsMargins();
    headerRow->setContentsMargins(80, defaults.top(), defaults.right(), defaults.bottom());
    headerRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto *headerText = new QLabel(tr("Информация о чате"), header);
    headerText->setObjectName(QStringLiteral("headerText"));
    headerText->setAlignment(Qt::AlignCenter);
    headerRow->addWidget(headerText, 0, Qt::AlignCenter);
    headerRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    goToChat = new QPushButton(tr("К чату"), header);
    goToChat->setObjectName(QStringLiteral("goToChat"));
    goToChat->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    goToChat->setAutoDefault(false);
    goToChat->setDefault(false);
    goToChat->setFlat(true);
    goToChat->setCursor(Qt::PointingHandCursor);
    headerRow->addWidget(goToChat, 0, Qt::AlignRight);
    verticalLayout->addWidget(header);

    auto *mainLayout = new QVBoxLayout;
    mainLayout->setContentsMargins(9, 9, 9, 9);
    verticalLayout->addLayout(mainLayout);

    auto *infoWidget = new QWidget(this);
    infoWidget->setObjectName(QStringLiteral("infoWidget"));
    infoWidget->setMaximumSize(16777215, 120);
    auto *infoLayout = new QHBoxLayout(infoWidget);
    // The 120-pixel icon fills the row's height.
    infoLayout->setContentsMargins(0, 0, 0, 0);
    infoLayout->setSpacing(20);
    iconChat = new QLabel(QStringLiteral("Icon"), infoWidget);
    iconChat->setObjectName(QStringLiteral("iconChat"));
    iconChat->setAlignment(Qt::AlignCenter);
    infoLayout->addWidget(iconChat, 0, Qt::AlignCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(20);
    texts->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    nameChat = new QLabel(QStringLiteral("Name"), infoWidget);
    nameChat->setObjectName(QStringLiteral("nameChat"));
    // Without this QLabel would guess the format, and a chat name containing markup would be
    // rendered instead of shown as typed.
    nameChat->setTextFormat(Qt::PlainText);
    texts->addWidget(nameChat, 0, Qt::AlignLeft | Qt::AlignVCenter);
    countUsers = new QLabel(QStringLiteral("countUsers"), infoWidget);
    countUsers->setObjectName(QStringLiteral("countUsers"));
    texts->addWidget(countUsers, 0, Qt::AlignLeft | Qt::AlignVCenter);
    texts->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    infoLayout->addLayout(texts);
    infoLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    mainLayout->addWidget(infoWidget);

    contactList = new ChatMemberList(this);
    contactList->setObjectName(QStringLiteral("contactList"));
    mainLayout->addWidget(contactList);
    // The list follows the chat's members by itself.
    contactList->setChat(chat);

    QByteArray sheet = readFile(QLatin1String(StyleDir) + "/qss/Forms/Chat/ChatInfoWidget.qss");
    setStyleSheet(QString::fromLatin1(sheet));
    // One signal is forwarded to another: the page itself doesn't navigate, so whoever owns it
    // must react to clickBack.
    connect(goToChat, &QPushButton::clicked, this, &ChatInfoWidget::clickBack);
    contactList->setFocusPolicy(Qt::NoFocus);
    infoUpdate();
}

QPixmap ChatInfoWidget::chatIcon(const QByteArray &iconText)
{
    // In "data:image/png;base64,AAAA" the comma is at index 21; without a comma the result is -1
    // and the default picture is used.
    const int comma = iconText.indexOf(',');
    // A text without the "data:image/…;base64," part shows as a chat without an icon.
    if (iconText.isEmpty() || comma < 0)
        return stylePicture("/pics/chat/group_chat_120x120.png");
    const QPixmap picture = QPixmap::fromImage(OutsidePicture::fromIconText(iconText));
    QPixmap canvas = stylePicture("/pics/chat/canvas.png");
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 255, 255, 255)));
    // A texture brush isn't scaled to the ellipse: it starts at the canvas's corner and repeats if
    // the picture is smaller. A picture that can't be decoded gives an empty brush, leaving just
    // the white outline on the canvas.
    painter.setBrush(picture.isNull() ? QBrush() : QBrush(picture));
    painter.drawEllipse(QRect(1, 1, 120, 120));
    // Painting has to finish before the pixmap it draws on is handed out.
    painter.end();
    return canvas;
}

// Dereferences the chat unchecked, so callers must first make sure it still exists, as infoUpdate
// does.
void ChatInfoWidget::drawChatIcon()
{
    const QByteArray iconText = shownChat->iconData();
    // The flag matters for a chat without an icon: its empty text equals the initial drawnIcon,
    // and comparing texts alone would leave the placeholder in the label.
    if (iconDrawn && iconText == drawnIcon)
        return;
    iconChat->setPixmap(chatIcon(iconText));
    drawnIcon = iconText;
    iconDrawn = true;
}

void ChatInfoWidget::infoUpdate()
{
    // The pointer turns null once the chat is destroyed; the labels then keep what they last
    // showed.
    if (!shownChat)
        return;
    drawChatIcon();
    nameChat->setText(shownChat->name());
    const int members = shownChat->members().size();
    // The count is passed to tr only to choose the plural form; the digits are put in front
    // separately, so 5 members untranslated read "5 собеседников".
    countUsers->setText(QString::number(members) + tr(" собеседников", nullptr, members));
}
