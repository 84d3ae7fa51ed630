#pragma once

#include "common/IJsonble.h"

#include <QUrl>

namespace logic {
namespace note {

// A type id of the vault with the page and icons of its kind.
class Type : public IJsonble {
public:
    enum Id { FolderType = 0, MemoType, AccountType, ContactType, BankCardType, FileType };

    explicit Type(int id = -1)
        : id(id)
    {
    }

    void fromJson(const QJsonValue &json) override;
    QJsonValue toJson() const override;

    QUrl qmlPage() const;
    QUrl smallIcon() const;
    QUrl bigIcon() const;
    bool isFolder() const { return id == FolderType; }

    static QUrl qmlPage(int id);
    static QUrl smallIcon(int id);
    static QUrl bigIcon(int id);

    int id;
};

} // namespace note
} // namespace logic
