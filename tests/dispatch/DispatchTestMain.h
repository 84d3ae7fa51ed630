#pragma once

#include "app/BuiltIns.h"
#include "core/web/WSClient.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QMetaMethod>
#include <QTemporaryDir>
#include <QVector>
#include <QtTest>

// Settings, data and runtime directories go into a sandbox before anything reads them: QSettings
// fixes its directories at first use.
inline bool sandboxUserDirectories(const QTemporaryDir &sandbox)
{
    if (!sandbox.isValid())
        return false;
    const char *const variables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                     "XDG_RUNTIME_DIR"};
    for (const char *variable : variables) {
        const QString path = sandbox.filePath(QString::fromLatin1(variable).toLower());
        if (!QDir().mkpath(path))
            return false;
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(variable, QFile::encodeName(path));
    }
    return true;
}

#define KORVAIN_DISPATCH_TEST_MAIN(TestClass)                                                      \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        QTemporaryDir sandbox;                                                                     \
        if (!sandboxUserDirectories(sandbox))                                                      \
            return 1;                                                                              \
        QApplication app(argc, argv);                                                              \
        QCoreApplication::setOrganizationName(QLatin1String(BuiltIns::OrganisationName));          \
        QCoreApplication::setApplicationName(QStringLiteral("Korvain"));                           \
        QCoreApplication::setApplicationVersion(QStringLiteral("3.8.7"));                          \
        TestClass test;                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }

// Every signal of the connection that carries an incoming object, with a copy of the object
// taken while the signal is delivered (the pointer ones point at the dispatcher's local).
class ObjectSignals : public QObject {
    Q_OBJECT
public:
    struct Caught {
        QByteArray signal;
        QJsonObject json;
    };

    explicit ObjectSignals(WSClient *client)
        : client(client)
    {
        const QMetaObject *own = metaObject();
        const QMetaMethod pointerSlot = own->method(own->indexOfSlot("pointer(QJsonObject*)"));
        const QMetaMethod valueSlot = own->method(own->indexOfSlot("value(QJsonObject)"));
        const QMetaObject *meta = client->metaObject();
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() != QMetaMethod::Signal || method.parameterCount() != 1)
                continue;
            const QByteArray type = method.parameterTypes().constFirst();
            if (type == "QJsonObject*")
                connect(client, method, this, pointerSlot, Qt::DirectConnection);
            else if (type == "QJsonObject")
                connect(client, method, this, valueSlot, Qt::DirectConnection);
        }
    }

    QVector<Caught> caught;

    QByteArrayList names() const
    {
        QByteArrayList list;
        for (const Caught &item : caught)
            list << item.signal;
        return list;
    }

public slots:
    void pointer(QJsonObject *json) { caught << Caught{signalName(), *json}; }
    void value(const QJsonObject &json) { caught << Caught{signalName(), json}; }

private:
    QByteArray signalName() const
    {
        return client->metaObject()->method(senderSignalIndex()).methodSignature();
    }

    WSClient *client;
};
