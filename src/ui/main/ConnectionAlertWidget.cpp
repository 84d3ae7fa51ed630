/*
 * Builds the row shown for a lost connection and runs its countdown. activate() sets the error
 * text and arms the timer, and each timeout lowers the number until it reaches zero, when
 * reconnectToServer() is emitted. The two buttons cut the countdown short with a signal of their
 * own. The widget does no networking itself, and after a signal it stays in its reconnecting look
 * until activate() is called again.
 */
#include "ui/main/ConnectionAlertWidget.h"

#include "common/Helpers.h"
#include "ui/widgets/ZDKorvainProgressBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ConnectionAlertWidget::ConnectionAlertWidget(QWidget *parent, Qt::WindowFlags flags)
    : AlertWidget(parent, flags)
    , countdownLength(5)
    , tickInterval(1000)
{
    auto *row = new QHBoxLayout(this);
    row->setSpacing(20);
    row->setContentsMargins(20, 20, 20, 20);

    leftColumn = new QVBoxLayout;
    leftColumn->setSpacing(0);
    auto *errorRow = new QHBoxLayout;
    errorRow->setSpacing(4);
    auto *errorLabel = new QLabel(tr("Ошибка соединения."), this);
    errorLabel->setObjectName(QStringLiteral("errorLabel"));
    helpErrorLabel = new QLabel(this);
    helpErrorLabel->setObjectName(QStringLiteral("helpErrorLabel"));
    // Errors may be the server's or the network's own words, of any length: they wrap within
    // the window rather than widen it.
    helpErrorLabel->setTextFormat(Qt::PlainText);
    helpErrorLabel->setWordWrap(true);
    helpErrorLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    errorRow->addWidget(errorLabel, 0, Qt::AlignTop);
    // The stretch gives the error text the width left beside the fixed heading, which is where it
    // wraps.
    errorRow->addWidget(helpErrorLabel, 1);
    auto *countdownRow = new QHBoxLayout;
    countdownRow->setSpacing(4);
    captionLabel = new QLabel(tr("Переподключение через:"), this);
    numberLabel = new QLabel(QString::number(countdownLength), this);
    countdownRow->addWidget(captionLabel);
    countdownRow->addWidget(numberLabel);
    countdownRow->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    leftColumn->addLayout(errorRow);
    leftColumn->addLayout(countdownRow);
    row->addLayout(leftColumn);

    row->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    auto *disconnectButton = new QPushButton(tr("ОТКЛЮЧИТЬСЯ"), this);
    disconnectButton->setFixedSize(120, 48);
    connect(disconnectButton, &QPushButton::clicked, this,
            &ConnectionAlertWidget::disconnectButtonClicked);
    row->addWidget(disconnectButton);

    reconnectButton = new QPushButton(tr("ПОДКЛЮЧИТЬСЯ"), this);
    reconnectButton->setFixedSize(120, 48);
    connect(reconnectButton, &QPushButton::clicked, this,
            &ConnectionAlertWidget::reconnectButtonClicked);
    row->addWidget(reconnectButton);

    // The bar has the size of the reconnect button and sits next to it in the row; only one of the
    // two is visible at a time, so swapping them does not shift the layout.
    progressBar = new ZDKorvainProgressBar(this, false);
    progressBar->setAlignment(Qt::AlignHCenter);
    progressBar->setStyleSheet(QStringLiteral(
        "qproperty-colorProgress: rgb(138, 171, 227);qproperty-colorContour: rgb(255, 255, 255);"));
    progressBar->setFixedSize(120, 48);
    progressBar->setValue(0);
    progressBar->hide();
    row->addWidget(progressBar);

    tickTimer = new QTimer(this);
    // Single-shot, so every further tick has to be armed by reconnectTimerTimeout(); not arming it
    // is what ends the countdown.
    tickTimer->setSingleShot(true);
    connect(tickTimer, &QTimer::timeout, this, &ConnectionAlertWidget::reconnectTimerTimeout);

    remaining = countdownLength;

    setStyleSheet(QString::fromUtf8(
        readFile(QStringLiteral(":/style/newStyle/qss/Forms/Alerts/ConnectionAlertWidget.qss"))
            .constData()));
}

void ConnectionAlertWidget::activate(const QString &text)
{
    remaining = countdownLength;
    numberLabel->setText(QString::number(remaining));
    helpErrorLabel->setText(text);
    // Starting a running timer restarts it, so a second error during a countdown gets its full
    // length and leaves no earlier tick behind.
    tickTimer->start(tickInterval);
    toggleReconnectLayoutWidgets(false);
}

void ConnectionAlertWidget::reconnectTimerTimeout()
{
    if (remaining < 0)
        return;
    // With a length of 5 and ticks of 1000 ms, the label goes 5, 4, 3, 2, 1 and the fifth timeout
    // brings remaining to 0, so the request goes out about five seconds after activate().
    --remaining;
    if (remaining > 0) {
        numberLabel->setText(QString::number(remaining));
        tickTimer->start(tickInterval);
        return;
    }
    toggleReconnectLayoutWidgets(true);
    emit reconnectToServer();
}

void ConnectionAlertWidget::reconnectButtonClicked()
{
    // Stopped before the signal, or the pending tick would go on counting and ask for a second
    // reconnection.
    tickTimer->stop();
    toggleReconnectLayoutWidgets(true);
    emit reconnectToServer();
}

void ConnectionAlertWidget::disconnectButtonClicked()
{
    tickTimer->stop();
    toggleReconnectLayoutWidgets(true);
    emit disconnectFromServer();
}

void ConnectionAlertWidget::toggleReconnectLayoutWidgets(bool reconnecting)
{
    // The disconnect button is not touched here, so the user can still give up while a
    // reconnection is under way.
    captionLabel->setText(reconnecting ? tr("Переподключение...") : tr("Переподключение через:"));
    numberLabel->setHidden(reconnecting);
    reconnectButton->setHidden(reconnecting);
    progressBar->setVisible(reconnecting);
}
