#pragma once

#include "SandboxTestMain.h"
#include "core/web/WSClient.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QMetaMethod>
#include <QTemporaryDir>
#include <QVector>
#include <QtTest>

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
