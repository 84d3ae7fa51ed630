/*
 * Builds the notice row with its button and owns the updater behind it. startUpdater() asks the
 * source for address and target, replaces the updater if either has changed, and starts a check at
 * once. The updater's readyToUpdate is passed on as this widget's own signal, and the button leads
 * back into the updater through installUpdate(). Until startUpdater() has run there is no updater
 * to install from.
 */
#include "ui/main/UpdateAlertWidget.h"

#include "app/ServerParameters.h"
#include "common/Helpers.h"
#include "core/crypto/ZD_Crypt.h"
#include "ui/main/Updater.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QVBoxLayout>

UpdateAlertWidget::UpdateAlertWidget(QWidget *parent, Qt::WindowFlags flags)
    : AlertWidget(parent, flags)
    , updateSource([] {
        // Runs at each startUpdater() and not at construction, so parameters that change later are
        // picked up.
        const ServerParameters *parameters = ServerParameters::instance();
        return Source{parameters->filesUrl(), parameters->updateTarget()};
    })
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 20, 20, 20);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *textLabel = new QLabel(tr("Доступно обновление"), this);
    textLabel->setObjectName(QStringLiteral("textLabel"));
    auto *helpTextLabel = new QLabel(tr("При перезапуске Korvain обновится автоматически"), this);
    helpTextLabel->setObjectName(QStringLiteral("helpTextLabel"));
    texts->addWidget(textLabel, 0, Qt::AlignLeft | Qt::AlignVCenter);
    texts->addWidget(helpTextLabel, 0, Qt::AlignLeft | Qt::AlignVCenter);
    row->addLayout(texts);

    row->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));

    auto *updateButton = new QPushButton(tr("ОБНОВИТЬ"), this);
    // Slots run in the order they were connected: the install request reaches the updater before
    // updateAccepted is emitted.
    connect(updateButton, &QPushButton::clicked, this, &UpdateAlertWidget::installUpdate);
    connect(updateButton, &QPushButton::clicked, this, &UpdateAlertWidget::updateAccepted);
    row->addWidget(updateButton, 0, Qt::AlignRight | Qt::AlignVCenter);

    setStyleSheet(QString::fromUtf8(
        readFile(QStringLiteral(":/style/newStyle/qss/Forms/Alerts/UpdateAlertWidget.qss"))
            .constData()));
}

// Defined here because the unique_ptr needs the complete Updater type to delete it. The member
// goes before QObject deletes its children, so the updater is not deleted twice.
UpdateAlertWidget::~UpdateAlertWidget() = default;

void UpdateAlertWidget::activate(const QString &) {}

void UpdateAlertWidget::startUpdater()
{
    const Source source = updateSource();
    // The server's file address arrives with every "server_info" and may name another host.
    if (!currentUpdater || currentUpdater->url() != source.url ||
        currentUpdater->target() != source.target) {
        // Destroying the old updater waits for its worker thread to end. Without this line the new
        // one would be built, with its thread started, while the old one still ran.
        currentUpdater.reset();
        currentUpdater = std::make_unique<Updater>(source.url, source.target, &ZD_Crypt::md5,
                                                   &ZD_Crypt::toHex, this);
        connect(currentUpdater.get(), &Updater::readyToUpdate, this,
                &UpdateAlertWidget::readyToUpdate);
    }
    // A kept updater is restarted too, so each call brings an immediate check and not only the
    // first one.
    currentUpdater->start(true);
}

void UpdateAlertWidget::installUpdate()
{
    if (currentUpdater)
        currentUpdater->installUpdate();
    else
        qCritical() << "void UpdateAlertWidget::installUpdate()" << false;
}
