#pragma once

#include "contacts/ZDModelAbstract.h"

#include <QByteArray>

// A contact-list entry with a picture: header, comma, Base64 data, kept as text bytes.
class ZDIconListItem : public ZDModelAbstract {
    Q_OBJECT
public:
    ZDIconListItem(int id, const QString &name, QObject *parent = nullptr);

    QByteArray iconData() const { return icon; }
    void setIconData(const QByteArray &data);

    QJsonObject toJson() const override;

signals:
    void sgIconDataChanged(QByteArray data, QString name);

private:
    QByteArray icon;
};
