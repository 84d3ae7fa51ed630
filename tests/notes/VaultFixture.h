#pragma once

#include "app/ServerParameters.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_User.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

// The vectors that tests/notes/make_vault_vectors.py computed with the openssl CLI and zlib.
inline QJsonObject vaultVectors()
{
    QFile file(QStringLiteral(KORVAIN_TEST_SOURCE_DIR "/vault_vectors.json"));
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

inline QByteArray vectorKey(int version)
{
    return QByteArray::fromHex(vaultVectors()
                                   .value(QStringLiteral("user_keys"))
                                   .toObject()
                                   .value(QString::number(version))
                                   .toString()
                                   .toLatin1());
}

// Logs in a user 1001 who holds the given dialog keys of their own, by version.
inline void holdUserKeys(const QMap<int, QByteArray> &keys)
{
    ServerParameters::instance()->setMyUserId(1001);
    ContactList *list = ContactList::instance();
    if (!ContactList::currentUser() || ContactList::currentUser()->id() != 1001)
        list->loadContactList(
            QJsonObject{{QStringLiteral("users"),
                         QJsonArray{QJsonObject{{QStringLiteral("id"), 1001},
                                                {QStringLiteral("name"), QStringLiteral("Я")}}}}});
    QHash<int, CLDeclarations::GKData> map;
    for (auto it = keys.constBegin(); it != keys.constEnd(); ++it) {
        CLDeclarations::GKData data;
        data.valid = true;
        data.key = it.value();
        map.insert(it.key(), data);
    }
    ContactList::currentUser()->setKeys(map);
}

// The script's two keys: version 2 is the newest.
inline void holdVectorKeys()
{
    holdUserKeys({{1, vectorKey(1)}, {2, vectorKey(2)}});
}
