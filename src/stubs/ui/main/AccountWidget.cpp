/*
 * Shows a centred title and records the calls made on the page, either as a count, as a list or as
 * the last object received, for the header's getters to read back.
 */
#include "ui/main/AccountWidget.h"

#include <QLabel>
#include <QVBoxLayout>

AccountWidget::AccountWidget(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Настройки профиля"), this), 0, Qt::AlignCenter);
}

void AccountWidget::setAdminMode(bool isAdmin)
{
    adminFlags << isAdmin;
}

void AccountWidget::loadAccount()
{
    ++loadCount;
}

void AccountWidget::reset()
{
    ++resetCount;
}

void AccountWidget::onAccountSettingsChangeResult(QJsonObject *reply)
{
    // A null reply leaves an empty object, wiping the previous reply.
    accountSettingsResult = reply ? *reply : QJsonObject();
}

void AccountWidget::responseUserSearchCode(const QJsonObject &response)
{
    userSearchCode = response;
}

void AccountWidget::responseSendInvite(const QJsonObject &response)
{
    sendInviteResult = response;
}
