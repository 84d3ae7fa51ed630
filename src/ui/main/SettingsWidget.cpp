#include "ui/main/SettingsWidget.h"

#include "app/BuiltIns.h"
#include "app/ServerParameters.h"
#include "app/Settings.h"
#include "common/Helpers.h"

#include "ui_SettingsWidget.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

namespace {

// Whichever entry was clicked: an entry clicked while checked unchecks itself, so it is checked
// again and nothing else happens; otherwise it becomes the only checked one.
bool select(QPushButton *own, std::initializer_list<QPushButton *> others, bool checked)
{
    if (!checked) {
        own->setChecked(true);
        return false;
    }
    for (QPushButton *other : others)
        other->setChecked(false);
    return true;
}

} // namespace

SettingsWidget::SettingsWidget(QWidget *parent)
    : QWidget(parent)
    , form(new Ui_SettingsWidget)
{
    form->setupUi(this);
    // The version is the server's word.
    form->serverVersion->setTextFormat(Qt::PlainText);
    // A plain widget draws no style-sheet background of its own.
    setAttribute(Qt::WA_StyledBackground);

    const QByteArray style =
        readFile(QStringLiteral(":/style/newStyle/qss/Forms/Settings/SettingsWidget.qss"));
    const int end = style.indexOf('\0');
    setStyleSheet(QString::fromLatin1(end < 0 ? style : style.left(end)));

    connect(form->account, &QPushButton::clicked, this, &SettingsWidget::onAccountClicked);
    connect(form->security, &QPushButton::clicked, this, &SettingsWidget::onSecurityClicked);
    connect(form->choiceOfLanguage, &QPushButton::clicked, this,
            &SettingsWidget::onChoiceOfLanguageClicked);
    connect(form->calls, &QPushButton::clicked, this, &SettingsWidget::onCallsClicked);
    connect(form->faq, &QZDLabel::clicked, this, [] {
        QDesktopServices::openUrl(
            QUrl(QStringLiteral("https://%1/support").arg(QLatin1String(BuiltIns::SupportHost)),
                 QUrl::TolerantMode));
    });
}

SettingsWidget::~SettingsWidget()
{
    delete form;
}

void SettingsWidget::updateVersion()
{
    // The application's version reads "v3.8.7"; the line shows the number only.
    QString version = QCoreApplication::applicationVersion();
    if (version.startsWith(QLatin1Char('v')))
        version.remove(0, 1);
    form->korvainVersion->setText(tr("Версия Korvain: %1").arg(version));

    // Read when the tool tip shows: the session may change while the menu stays.
    form->korvainVersion->setToolTipFunction([] {
        const QString session = KorvainSettings::Settings::instance()->sessionId();
        if (session.isEmpty())
            return SettingsWidget::tr("Неизвестная сессия");
        return session.left(5);
    });

    // A server that announced no version is stored as "null", which is no word to show.
    QString serverVersion = ServerParameters::instance()->serverVersion();
    if (serverVersion.isEmpty() || serverVersion == QLatin1String("null"))
        serverVersion = tr("неизвестна");
    form->serverVersion->setText(tr("Версия сервера: %1").arg(serverVersion));
}

void SettingsWidget::onAccountClicked(bool checked)
{
    if (select(form->account, {form->security, form->choiceOfLanguage, form->calls}, checked))
        emit openAccountWidget();
}

void SettingsWidget::onSecurityClicked(bool checked)
{
    if (select(form->security, {form->account, form->choiceOfLanguage, form->calls}, checked))
        emit openSecurityWidget();
}

void SettingsWidget::onChoiceOfLanguageClicked(bool checked)
{
    if (select(form->choiceOfLanguage, {form->account, form->security, form->calls}, checked))
        emit openChoiceOfLanguageWidget();
}

void SettingsWidget::onCallsClicked(bool checked)
{
    if (select(form->calls, {form->account, form->security, form->choiceOfLanguage}, checked))
        emit openCallSettingsWidget();
}
