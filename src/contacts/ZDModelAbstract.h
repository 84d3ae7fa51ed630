#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVector>

// Base of every contact-list entry: an id and a trimmed display name.
class ZDModelAbstract : public QObject {
    Q_OBJECT
public:
    ZDModelAbstract(int id, const QString &name, QObject *parent = nullptr);

    int id() const { return itemId; }
    void setId(int id);
    QString name() const { return itemName; }
    void setName(const QString &name);

    virtual QJsonObject toJson() const;
    virtual QString toString() const;

    // Counts id changes of any item, so that an index by id can tell when it went stale.
    static quint64 idGeneration() { return idChanges; }

signals:
    void sgNameChanged(ZDModelAbstract *model, QString name);

private:
    int itemId;
    QString itemName;

    static quint64 idChanges;
};

using ZDModelList = QVector<ZDModelAbstract *>;
