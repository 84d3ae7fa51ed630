#pragma once

#include "contacts/ZDIconListItem.h"

#include <QJsonObject>

// A user found by the server's directory search who is not a contact yet.
class ZD_SearchItem : public ZDIconListItem {
    Q_OBJECT
public:
    explicit ZD_SearchItem(const QJsonObject &json, QObject *parent = nullptr);

    QJsonObject toJson() const override;

private:
    int searchType = 0;
    QJsonObject info;
};
