// Text message bubbles and self-destructing message bubbles.
#include "chat/HistoryRows.h"

#include "app/ServerParameters.h"
#include "chat/MessageWidget.h"
#include "chat/TimeLabel.h"
#include "chat/UserSdMessage.h"
#include "chat/UserSimpleMessage.h"
#include "ui/widgets/ModalHooks.h"
#include "ui/widgets/QZDLabel.h"
#include "ui/widgets/UnsentNotice.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QRegExp>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const int MaxTextWidth = 378;
// Widths a bubble's text is asked about: the block's one or two and the painted one.
const int KeptHeights = 4;

// The bubble's text. Answers size questions from the message's record while the font, margins
// and minimum width are those the record was made with; QLabel lays its whole document out
// several times for each of them.
class BubbleText : public QLabel {
public:
    explicit BubbleText(UserSimpleMessage *message)
        : message(message)
    {
    }

    QSize sizeHint() const override
    {
        UserSimpleMessage::TextSizes &kept = current();
        if (!kept.hint.isValid())
            kept.hint = QLabel::sizeHint();
        return kept.hint;
    }

    QSize minimumSizeHint() const override
    {
        UserSimpleMessage::TextSizes &kept = current();
        if (!kept.minimumHint.isValid())
            kept.minimumHint = QLabel::minimumSizeHint();
        return kept.minimumHint;
    }

    int heightForWidth(int width) const override
    {
        UserSimpleMessage::TextSizes &kept = current();
        for (const auto &known : qAsConst(kept.heights)) {
            if (known.first == width)
                return known.second;
        }
        const int height = QLabel::heightForWidth(width);
        if (kept.heights.size() >= KeptHeights)
            kept.heights.removeFirst();
        kept.heights.append({width, height});
        return height;
    }

private:
    UserSimpleMessage::TextSizes &current() const
    {
        ensurePolished();
        // A bubble whose message went (its deletion pending) keeps its own.
        UserSimpleMessage *held = message.get();
        UserSimpleMessage::TextSizes *sizes = held ? &held->textSizes : &ownSizes;
        if (sizes->font != font() || sizes->margins != contentsMargins() ||
            sizes->minimumWidth != minimumWidth()) {
            *sizes = UserSimpleMessage::TextSizes();
            sizes->font = font();
            sizes->margins = contentsMargins();
            sizes->minimumWidth = minimumWidth();
        }
        return *sizes;
    }

    MessageGuard<UserSimpleMessage> message;
    mutable UserSimpleMessage::TextSizes ownSizes;
};
const char *const WhiteSheet = "QWidget { background-color:  white;}";

QString textTr(const char *text)
{
    return QCoreApplication::translate("UserSimpleMessage", text);
}

QString sdTr(const char *text)
{
    return QCoreApplication::translate("UserSdMessage", text);
}

bool isOwn(int senderId)
{
    return senderId == ServerParameters::instance()->myUserId();
}

void confirmDeletion(MessageWidget *bubble, int messageId)
{
    HeapModal<QMessageBox> box(bubble);
    box->setIcon(QMessageBox::NoIcon);
    box->setWindowTitle(textTr("Подтверждение"));
    box->setText(textTr("Вы уверены, что хотите удалить сообщение?"));
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box->button(QMessageBox::Yes)->setText(textTr("Да"));
    box->button(QMessageBox::No)->setText(textTr("Нет"));
    box->setStyleSheet(QString::fromLatin1(WhiteSheet));
    // The box goes with its bubble when the row is built again meanwhile.
    if (box.exec() == QMessageBox::Yes && box)
        emit bubble->requestDestruction(messageId);
}

void showMenu(MessageWidget *bubble, QLabel *textLabel, const MessageGuard<UserSimpleMessage> &held,
              const QPoint &pos)
{
    // A bubble outlives its message only while its own deletion is pending: nothing to offer.
    const UserSimpleMessage *message = held.get();
    if (!message)
        return;
    HeapModal<QMenu> menu(bubble);
    menu->setObjectName(QStringLiteral("customMenu"));
    menu->setStyleSheet(QString::fromLatin1(WhiteSheet));
    const bool own = isOwn(message->senderId);
    const bool favourites = message->isFavorites;
    const QString selected = textLabel->selectedText();
    // Taken now: the message may be gone by the time an entry is chosen.
    const int messageId = message->id;
    const QString senderName = message->senderName;
    const QDateTime time = message->time;
    const QString whole = message->text();

    QAction *selectAll = menu->addAction(textTr("Выделить все"));
    QAction *copy = selected.isEmpty() ? nullptr : menu->addAction(textTr("Копировать"));
    QAction *remove = favourites ? menu->addAction(textTr("Удалить"))
                      : own      ? menu->addAction(textTr("Удалить для всех"))
                                 : nullptr;
    QAction *keep = favourites ? nullptr : menu->addAction(textTr("В избранное"));
    QAction *answer = favourites ? nullptr : menu->addAction(textTr("Ответить"));

    QAction *chosen = menu.exec(bubble->mapToGlobal(pos));
    // A menu that went took its bubble with it (the row was built again): nothing was chosen.
    if (!chosen || !menu)
        return;
    if (chosen == selectAll) {
        textLabel->setSelection(0, QTextDocument(textLabel->text()).toPlainText().size());
    } else if (chosen == copy) {
        QApplication::clipboard()->setText(selected);
    } else if (chosen == remove) {
        confirmDeletion(bubble, messageId);
    } else if (chosen == keep) {
        emit bubble->saveToFavorites(selected.isEmpty() ? whole : selected);
    } else if (chosen == answer) {
        QTextDocument document;
        document.setHtml(textLabel->text());
        emit bubble->reply(HistoryRows::replyQuote(senderName, time, document.toPlainText()));
    }
}

} // namespace

QString HistoryRows::replyQuote(const QString &senderName, const QDateTime &time,
                                const QString &plain)
{
    return QStringLiteral(">>>Re: ") + senderName + time.toString(QStringLiteral(" d.M hh:mm\n")) +
           plain + QStringLiteral("\n<<<");
}

QWidget *HistoryRows::textBubble(UserSimpleMessage *message)
{
    auto *bubble = new MessageWidget;
    auto *layout = new QVBoxLayout(bubble);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(0);

    // Whatever the sender typed shows as typed: markup is escaped before links are made.
    const QString escaped = message->text().toHtmlEscaped();
    QString html = escaped;
    html.replace(QRegExp(QStringLiteral("((?:https?|ftp)://\\S+)")),
                 QStringLiteral("<a href=\"\\1\">\\1</a>"));
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));

    // Every setting before the text: each change after it would parse and lay it out again.
    auto *textLabel = new BubbleText(message);
    textLabel->setTextFormat(Qt::RichText);
    textLabel->setWordWrap(true);
    textLabel->setOpenExternalLinks(true);
    textLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                       Qt::LinksAccessibleByKeyboard);
    textLabel->setContextMenuPolicy(Qt::NoContextMenu);
    textLabel->setText(html);
    int widest = 0;
    const QFontMetrics metrics(textLabel->font());
    for (const QString &line : escaped.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    textLabel->setMinimumWidth(std::min(int(widest * 0.72 * 2), MaxTextWidth));
    layout->addWidget(textLabel);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(0);
    footer->addWidget(new TimeLabel(message->time));
    footer->addStretch(1);
    if (isOwn(message->senderId)) {
        auto *mark = new QLabel(message->readState == 2 ? QStringLiteral("✓✓")
                                                        : QStringLiteral("✓"));
        mark->setObjectName(QStringLiteral("readMark"));
        mark->setMargin(10);
        QFont font = mark->font();
        font.setFamily(QStringLiteral("Open Sans"));
        font.setLetterSpacing(QFont::AbsoluteSpacing, -6);
        mark->setFont(font);
        footer->addWidget(mark);
    }
    layout->addLayout(footer);

    QObject::connect(bubble, &QWidget::customContextMenuRequested, bubble,
                     [bubble, textLabel, held = MessageGuard<UserSimpleMessage>(message)](
                         const QPoint &pos) { showMenu(bubble, textLabel, held, pos); });
    return bubble;
}

QWidget *HistoryRows::sdBubble(UserSdMessage *message)
{
    const UserSdMessage::SdInfo sd = message->sdInfo();
    auto *bubble = new MessageWidget;
    // Nothing to copy or answer: the text is meant to go.
    bubble->setContextMenuPolicy(Qt::NoContextMenu);
    auto *layout = new QVBoxLayout(bubble);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(0);

    auto *about = new QLabel;
    about->setObjectName(QStringLiteral("aboutLabel"));
    about->setTextInteractionFlags(Qt::NoTextInteraction);
    about->setContextMenuPolicy(Qt::NoContextMenu);
    const auto countText = [message] {
        return sdTr("Самоуничтожится через: %1").arg(message->remaining);
    };
    about->setText(message->isCounting() ? countText() : sdTr("Самоуничтожающееся сообщение."));
    layout->addWidget(about);

    if (sd.outgoing || !sd.text.isEmpty()) {
        auto *text = new QLabel(sd.text);
        text->setTextFormat(Qt::PlainText);
        text->setTextInteractionFlags(Qt::NoTextInteraction);
        text->setContextMenuPolicy(Qt::NoContextMenu);
        text->setWordWrap(true);
        const QMargins margins = text->contentsMargins();
        text->setMinimumWidth(
            std::min(text->fontMetrics().horizontalAdvance(sd.text) + margins.left() +
                         margins.right(),
                     MaxTextWidth));
        layout->addWidget(text);
        // The message counts; the bubble shows the count and hands the message over when
        // the time is up.
        QObject::connect(&message->countdown, &QTimer::timeout, bubble,
                         [bubble, about, message, countText] {
                             about->setText(countText());
                             if (message->remaining <= 0)
                                 emit bubble->requestInModelDestruction(message->id);
                         });
    } else {
        auto *show = new QZDLabel(sdTr("Показать"));
        show->setObjectName(QStringLiteral("acceptButton"));
        show->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        QObject::connect(show, &QZDLabel::clicked, bubble,
                         [bubble, show, held = MessageGuard<UserSdMessage>(message)] {
                             if (!show->isEnabled() || !held)
                                 return;
                             // Without a connection the page says why nothing was shown, and
                             // the button stays to be pressed once the connection is back.
                             const bool goes = UnsentNotice::canSend();
                             emit bubble->showSdMessage(held->id);
                             show->setEnabled(!goes);
                         });
        layout->addWidget(show);
    }
    layout->addWidget(new TimeLabel(message->time));
    return bubble;
}
