#include "ui/main/ServerSelector.h"

#include "app/Settings.h"
#include "common/Helpers.h"

#include "ui_ServerSelector.h"

namespace {
// The scheme WSClient puts in front of an entry when it stores an address.
const int SchemeLength = 6;
} // namespace

ServerSelector::ServerSelector(QWidget *parent)
    : QPaintedWidgetClick(parent)
    , ui(new Ui_ServerSelector)
{
    ui->setupUi(this);
    // Errors may be the server's or the network's own words.
    ui->errorLabel->setTextFormat(Qt::PlainText);
    settings = KorvainSettings::Settings::instance();
    // Stops at the first zero byte; an unreadable file gives no style sheet.
    setStyleSheet(QString::fromLatin1(
        readFile(QStringLiteral(":/style/newStyle/qss/Forms/Wnd/ServerSelector.qss"))));

    const QStringList servers = settings->servers();
    ui->serverSelector->addItems(servers);
    ui->version->setText(QCoreApplication::applicationVersion());

    const QString lastConnected = settings->lastConnectedServer();
    if (!lastConnected.isEmpty()) {
        const int index = ui->serverSelector->findText(lastConnected.mid(SchemeLength),
                                                       Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0)
            ui->serverSelector->setCurrentIndex(index);
    }

    // Connected after filling, so that filling does not clear anything.
    connect(ui->serverSelector, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &ServerSelector::onSelectedServerChanged);
    connect(ui->editServersButton, &QPushButton::clicked, this,
            &ServerSelector::onEditServersButtonClicked);
    connect(ui->connectButton, &QPushButton::clicked, this,
            &ServerSelector::onConnectButtonClicked);

    ui->connectButton->setEnabled(!servers.isEmpty());
}

ServerSelector::~ServerSelector()
{
    delete ui;
}

void ServerSelector::updateServerList()
{
    ui->serverSelector->clear();
    ui->serverSelector->addItems(settings->servers());
}

void ServerSelector::showError(QString error)
{
    ui->errorLabel->setText(error);
}

void ServerSelector::showEvent(QShowEvent *event)
{
    QPaintedWidgetClick::showEvent(event);
    ui->connectButton->setFocus(Qt::OtherFocusReason);
}

void ServerSelector::onSelectedServerChanged(int index)
{
    ui->errorLabel->clear();
    ui->connectButton->setEnabled(index != -1);
}

void ServerSelector::onEditServersButtonClicked()
{
    ui->errorLabel->clear();
    emit openServerEditor();
}

void ServerSelector::onConnectButtonClicked()
{
    ui->errorLabel->clear();
    emit connectToServer(ui->serverSelector->currentText());
}
