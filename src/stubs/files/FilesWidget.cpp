/*
 * Shows a centred title and records what it is told: list types pile up in call order, while each
 * JSON slot overwrites its own last object, a null pointer leaving an empty one.
 */
#include "files/FilesWidget.h"

#include <QLabel>
#include <QVBoxLayout>

namespace FileSystem {

FilesWidget::FilesWidget(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Входящие/Исходящие"), this), 0, Qt::AlignCenter);
}

void FilesWidget::setData(QJsonObject *json)
{
    data = json ? *json : QJsonObject();
}

void FilesWidget::showListType(TypeFile type)
{
    types << type;
}

void FilesWidget::clear()
{
    // Only counted: the recorded types and objects stay.
    ++clearCount;
}

void FilesWidget::setContactData(QJsonObject *json)
{
    contactData = json ? *json : QJsonObject();
}

void FilesWidget::deleteFile(QJsonObject *json)
{
    deleted = json ? *json : QJsonObject();
}

} // namespace FileSystem
