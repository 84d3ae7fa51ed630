#include "ui/main/SecurityWidget.h"

#include "app/PasswordValue.h"
#include "app/Settings.h"
#include "common/Helpers.h"
#include "ui/main/SessionRecord.h"
#include "ui/main/SessionRowDelegate.h"
#include "ui/main/SessionView.h"
#include "ui/widgets/ModalHooks.h"
#include "ui/widgets/UnsentNotice.h"

#include "ui_SecurityWidget.h"

#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOption>
#include <QVariant>

namespace {

// The server's error number, whether it comes as a number or as its text; 0 when missing.
qint64 errorCode(const QJsonObject &response)
{
    return jsonToInteger<qint64>(response.value(QLatin1String("error_code")), Fraction::Refused)
        .value_or(0);
}

} // namespace

SecurityWidget::SecurityWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui_SecurityWidget)
    , settings(KorvainSettings::Settings::instance())
{
    ui->setupUi(this);
    sessionRows = new SessionRowDelegate(ui->listSesson);
    ui->listSesson->setItemDelegate(sessionRows);
    // Named before the sheet applies: its rule for the page's own bar must find it.
    ui->scrollArea->verticalScrollBar()->setObjectName(QStringLiteral("pageScrollBar"));
    // Up to the first NUL, as the other pages read their sheets.
    setStyleSheet(QString::fromLatin1(
        readFile(QStringLiteral(":/style/newStyle/qss/Forms/Settings/SecurityWidget.qss"))
            .constData()));
    // Below its header the page scrolls rather than squeeze its fields when it grows taller than
    // the window (the timeout controls, the status lines, a long list of sessions).
    ui->scrollContents->installEventFilter(this);
    fitScrollWidth();

    connect(ui->taskPanelBtn, &QRadioButton::clicked, this, &SecurityWidget::configSettingsUpdated);
    connect(ui->systemTrayBtn, &QRadioButton::clicked, this,
            &SecurityWidget::configSettingsUpdated);
    connect(ui->wrapToTrayBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &SecurityWidget::configSettingsUpdated);
    connect(ui->autoFoldingGroupBox, &QGroupBox::toggled, this,
            &SecurityWidget::autoFoldingBoxToggled);
    connect(ui->autoFoldingGroupBox, &QGroupBox::toggled, this,
            &SecurityWidget::configSettingsUpdated);
    connect(ui->saveBtn, &QPushButton::clicked, this, &SecurityWidget::save);
    for (QLineEdit *edit : {ui->passEdit, ui->blockPassEdit, ui->confirmBlockPassEdit})
        connect(edit, &QLineEdit::textEdited, this, &SecurityWidget::blockPassEdited);
    connect(ui->saveBlockPass, &QPushButton::clicked, this, &SecurityWidget::setBlockPass);
    connect(ui->clearSession, &QPushButton::clicked, this, &SecurityWidget::clearSessionClicked);
    connect(ui->listSesson, &ZDListWidget::sgItemContextMenu, this,
            &SecurityWidget::sessionContextMenu);
    // init fills the box with the signal blocked, so filling the page never writes the setting.
    connect(ui->isUpdate, &QCheckBox::stateChanged, this, &SecurityWidget::onChangedIsUpdate);
}

SecurityWidget::~SecurityWidget()
{
    delete ui;
}

void SecurityWidget::paintEvent(QPaintEvent *)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void SecurityWidget::hideEvent(QHideEvent *event)
{
    // The page is refilled whenever it is opened: typed passwords are not kept while it is away,
    // nor the outcome of what was done before it was left.
    clearBlockPassFields();
    ui->saveBlockPass->hide();
    clearStatusTexts();
    QWidget::hideEvent(event);
}

void SecurityWidget::clearStatusTexts()
{
    ui->msg->clear();
    ui->msg->hide();
    ui->statusBlockPass->clear();
    ui->statusBlockPass->hide();
}

bool SecurityWidget::eventFilter(QObject *watched, QEvent *event)
{
    // The page scrolls up and down only: it is never narrower than what it holds.
    if (watched == ui->scrollContents && event->type() == QEvent::LayoutRequest)
        fitScrollWidth();
    return QWidget::eventFilter(watched, event);
}

void SecurityWidget::fitScrollWidth()
{
    QScrollArea *area = ui->scrollArea;
    const int bar = area->verticalScrollBar()->sizeHint().width();
    area->setMinimumWidth(ui->scrollContents->minimumSizeHint().width() + bar +
                          2 * area->frameWidth());
}

void SecurityWidget::hideTimeoutControls()
{
    ui->wrapToTrayLabel->hide();
    ui->wrapToTrayBox->hide();
    ui->saveBtn->hide();
}

void SecurityWidget::init()
{
    hideTimeoutControls();
    ui->passwordRequestOnMinimizing->hide();

    autoCollapse = settings->autoCollapse();
    ui->autoFoldingGroupBox->setChecked(autoCollapse);
    autoFoldingBoxToggled(autoCollapse);

    collapseType = settings->collapseType() ? 1 : 0;
    if (collapseType == 1)
        ui->taskPanelBtn->setChecked(true);
    else
        ui->systemTrayBtn->setChecked(true);

    timeout = settings->collapseTimeout() / 1000;
    // The box wraps around: an out-of-range value would jump to the other end, not stop at it.
    ui->wrapToTrayBox->setValue(
        qBound(ui->wrapToTrayBox->minimum(), timeout, ui->wrapToTrayBox->maximum()));

    ui->saveBtn->hide();
    clearBlockPassFields();
    clearStatusTexts();
    ui->saveBlockPass->hide();

    {
        const QSignalBlocker blocker(ui->isUpdate);
        ui->isUpdate->setChecked(settings->isUpdate());
    }

    ui->currentSession->setSession(SessionRecord());
    ui->listSesson->clear();
    emit getSessionList();
}

void SecurityWidget::autoFoldingBoxToggled(bool checked)
{
    // The form disables some of these itself, which the group box would not undo.
    const auto children =
        ui->autoFoldingGroupBox->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        child->setEnabled(checked);
        style()->unpolish(child);
        style()->polish(child);
    }
    ui->wrapToTrayLabel->setVisible(checked);
    ui->wrapToTrayBox->setVisible(checked);
}

void SecurityWidget::configSettingsUpdated()
{
    const int selectedType = ui->systemTrayBtn->isChecked() ? 0 : 1;
    const bool changed =
        ui->autoFoldingGroupBox->isChecked() != autoCollapse ||
        (autoCollapse && (ui->wrapToTrayBox->value() != timeout || selectedType != collapseType));
    ui->saveBtn->setVisible(changed);
    ui->msg->hide();
}

void SecurityWidget::save()
{
    autoCollapse = ui->autoFoldingGroupBox->isChecked();
    timeout = ui->wrapToTrayBox->value();
    collapseType = ui->systemTrayBtn->isChecked() ? 0 : 1;

    settings->setAutoCollapse(autoCollapse);
    // Switching the lock off keeps the idle time and type for when it is switched on again.
    if (autoCollapse) {
        settings->setCollapseTimeout(timeout);
        settings->setCollapseType(collapseType);
    }

    ui->msg->setText(tr("Настройки сохранены."));
    ui->msg->show();
    ui->saveBtn->hide();
    emit settingsUpdated();
}

void SecurityWidget::onChangedIsUpdate(int state)
{
    settings->setIsUpdate(state == Qt::Checked);
}

void SecurityWidget::clearBlockPassFields()
{
    ui->passEdit->clear();
    ui->blockPassEdit->clear();
    ui->confirmBlockPassEdit->clear();
}

void SecurityWidget::blockPassEdited()
{
    ui->statusBlockPass->clear();
    ui->statusBlockPass->hide();
    const bool empty = ui->passEdit->text().isEmpty() && ui->blockPassEdit->text().isEmpty() &&
                       ui->confirmBlockPassEdit->text().isEmpty();
    ui->saveBlockPass->setVisible(!empty);
}

void SecurityWidget::showBlockPassStatus(const QString &text, bool error)
{
    ui->statusBlockPass->setStyleSheet(error ? QStringLiteral("QLabel { color : red; }")
                                             : QString());
    ui->statusBlockPass->setText(text);
    ui->statusBlockPass->show();
}

void SecurityWidget::setBlockPass()
{
    const QString current = ui->passEdit->text();
    const QString duress = ui->blockPassEdit->text();
    const QString confirmation = ui->confirmBlockPassEdit->text();

    QString error;
    if (current.isEmpty())
        error = tr("Введите текущий пароль");
    else if (duress.isEmpty())
        error = tr("Введите пароль под принуждением");
    else if (confirmation.isEmpty())
        error = tr("Введите подтверждение пароля под принуждением");
    else if (duress != confirmation)
        error = tr("Пароли под принуждением не совпадают");
    else if (duress == current)
        error = tr("Пароль под принуждением не может совпадать с текущем паролем");
    else if (!PasswordValue().isOfGoodSymbols(duress))
        error = tr("Недопустимые символы в пароле под принуждением");
    if (!error.isEmpty()) {
        ui->saveBlockPass->hide();
        showBlockPassStatus(error, true);
        return;
    }
    // The passwords and the button stay, to be saved again.
    if (!UnsentNotice::canSend()) {
        showBlockPassStatus(tr("Нет соединения с сервером: пароль под принуждением не сохранён. "
                               "Сохраните его ещё раз, когда соединение восстановится."),
                            true);
        return;
    }
    ui->saveBlockPass->hide();
    emit saveBlockPass(current, duress);
}

void SecurityWidget::onBlockPass(const QJsonObject &response)
{
    const QString status = response.value(QLatin1String("status")).toString();
    if (response.contains(QLatin1String("error")) && errorCode(response) == 1) {
        showBlockPassStatus(tr("Неверный текущий пароль"), true);
    } else if (status == QLatin1String("ok")) {
        // Set: the typed passwords are of no further use.
        clearBlockPassFields();
        showBlockPassStatus(tr("Пароль под принуждением успешно изменен"), false);
    } else if (status == QLatin1String("wrong_password")) {
        showBlockPassStatus(tr("Неверный текущий пароль"), true);
    } else {
        showBlockPassStatus(tr("Неизвестная ошибка при сохранении пароля под принуждением"), true);
    }
}

void SecurityWidget::onSessionList(const QJsonObject &response)
{
    if (response.value(QLatin1String("status")).toString() != QLatin1String("ok")) {
        ModalHooks::openMessage(QMessageBox::Warning, this, tr("Ошибка списка сессий"),
                                tr("Код ошибки: %1").arg(errorCode(response)));
        return;
    }
    // Each reply is the whole list: a second reply (the page opened twice) must not repeat rows.
    ui->listSesson->clear();
    const QString ownId = settings->sessionId();
    const QJsonArray payload = response.value(QLatin1String("payload")).toArray();
    for (const QJsonValue &value : payload) {
        const SessionRecord session(value.toObject());
        // An empty id is a prefix of every id, and would hide a foreign session as our own.
        if (!session.sessionId.isEmpty() && ownId.startsWith(session.sessionId))
            ui->currentSession->setSession(session);
        else
            addSession(session);
    }
}

void SecurityWidget::addSession(const SessionRecord &session)
{
    // A row holds its session; the delegate draws it as a view of it would show it, in the size
    // such a view asks for.
    auto *item = new QListWidgetItem;
    item->setData(SessionRowDelegate::RecordRole, QVariant::fromValue(session));
    item->setData(Qt::SizeHintRole, sessionRows->rowSize(session));
    ui->listSesson->addItem(item);
}

void SecurityWidget::sessionContextMenu(QListWidgetItem *item, QPoint pos)
{
    if (!item)
        return;
    const QVariant session = item->data(SessionRowDelegate::RecordRole);
    if (!session.canConvert<SessionRecord>())
        return;
    if (!sessionMenu) {
        sessionMenu = new SessionView(this);
        sessionMenu->hide();
        connect(sessionMenu, &SessionView::terminateSession, this,
                [this](const QString &id) { emit requestTerminateSession(QJsonArray{id}); });
    }
    // Holds the session it was opened for, whatever the list receives while it is open.
    sessionMenu->setSession(session.value<SessionRecord>());
    ModalHooks::exec(*sessionMenu->menu(), pos);
}

void SecurityWidget::clearSessionClicked()
{
    if (ui->listSesson->count() == 0)
        return;
    emit requestTerminateSession(QJsonArray());
}

void SecurityWidget::onTerminateSession(const QJsonObject &response)
{
    if (response.value(QLatin1String("status")).toString() == QLatin1String("ok")) {
        ui->listSesson->clear();
        emit getSessionList();
        return;
    }
    ModalHooks::openMessage(QMessageBox::Warning, this, tr("Ошибка деактивации сессии"),
                            tr("Код ошибки: %1").arg(errorCode(response)));
}
