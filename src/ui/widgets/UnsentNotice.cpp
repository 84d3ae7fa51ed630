/*
 * Guards sends on the connection's state and manages the notices that explain a refusal. The state
 * of a notice lives in dynamic properties on the label itself, so no table of labels is kept:
 * tell() writes them, and sent() or the next contact list clears them through end().
 */
#include "ui/widgets/UnsentNotice.h"

#include "core/web/WSClient.h"
#include "ui/widgets/ModalHooks.h"

#include <QCoreApplication>
#include <QLabel>

namespace UnsentNotice {

namespace {

constexpr const char *KindProperty = "unsentKind";
constexpr const char *TextProperty = "unsentText";
// Unlike the other two, this one outlives end(), since the connection it stands for does too.
constexpr const char *WatchProperty = "unsentWatchesLogIn";

// The notice still says what tell() put there: another text set since is another notice.
bool stillTold(const QLabel *notice)
{
    const QString told = notice->property(TextProperty).toString();
    // isHidden() is about the label itself, so a notice on a page that is not showing still counts
    // as told.
    return !told.isEmpty() && notice->text() == told && !notice->isHidden();
}

void end(QLabel *notice)
{
    notice->hide();
    // With the remembered text gone, stillTold() is false until the next tell().
    notice->setProperty(TextProperty, QVariant());
    notice->setProperty(KindProperty, QVariant());
}

} // namespace

bool canSend()
{
    return WSClient::instance()->isOnline();
}

bool canReach()
{
    return WSClient::instance()->isConnected();
}

bool canSend(QLabel *notice, const char *kind, const QString &text)
{
    if (canSend())
        return true;
    if (notice)
        tell(notice, kind, text);
    return false;
}

bool canSendOrWarn(QWidget *page, const QString &text)
{
    if (canSend())
        return true;
    // The box opens without waiting for an answer, so the caller gets false right away.
    ModalHooks::openMessage(
        QMessageBox::Warning, page,
        QCoreApplication::translate("UnsentNotice", "Нет соединения с сервером"), text);
    return false;
}

QString changesNotSaved()
{
    return QCoreApplication::translate("UnsentNotice",
                                       "Нет соединения с сервером: изменения не сохранены. "
                                       "Повторите, когда соединение восстановится.");
}

QString notLoggedOut()
{
    return QCoreApplication::translate("UnsentNotice",
                                       "Нет соединения с сервером: выход не выполнен. Выйдите ещё "
                                       "раз, когда соединение восстановится.");
}

void tell(QLabel *notice, const char *kind, const QString &text)
{
    notice->setText(text);
    notice->setProperty(KindProperty, QString::fromLatin1(kind));
    notice->setProperty(TextProperty, text);
    notice->show();
    // One connection per label is enough, as the lambda checks the state when it fires; a second
    // tell() only replaces text and kind.
    if (notice->property(WatchProperty).toBool())
        return;
    notice->setProperty(WatchProperty, true);
    // The log-in is done once its contact list is in: from then on what is sent goes.
    QObject::connect(WSClient::instance(), &WSClient::contactListReceived, notice, [notice] {
        if (stillTold(notice))
            end(notice);
    });
}

void sent(QLabel *notice, const char *kind)
{
    // A notice told for kind "a" stays when a send of kind "b" went out.
    if (notice && stillTold(notice)
        && notice->property(KindProperty).toString() == QLatin1String(kind))
        end(notice);
}

} // namespace UnsentNotice
