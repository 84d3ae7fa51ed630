#pragma once

#include "calls/RsaKeyStorage.h"

#include <QFile>

// Every main window that logs in makes its call director ask the process's pool for an RSA-4096
// pair, and the pool makes a new one for each taken: seconds of CPU each. Programs that do not
// test the pool take the demo fixture's pair instead. Needs KORVAIN_TEST_SOURCE_DIR (a folder
// beside tests/server).
inline bool useFixturePairForCalls()
{
    const QString keys = QStringLiteral(KORVAIN_TEST_SOURCE_DIR "/../server/fixtures/keys/");
    QFile publicKey(keys + QStringLiteral("alice.pub.pem"));
    QFile privateKey(keys + QStringLiteral("alice.pem"));
    if (!publicKey.open(QIODevice::ReadOnly) || !privateKey.open(QIODevice::ReadOnly))
        return false;
    const Calls::RsaKeyStorage::RsaKeyPair pair{publicKey.readAll(), privateKey.readAll()};
    Calls::RsaKeyStorage::setGeneratorForTesting([pair] { return pair; });
    return true;
}
