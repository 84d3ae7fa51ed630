#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QVector>

class ContactList;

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

    // The list that holds the item and passes its changes on: a pointer in place of a connection
    // per signal and item, which over ten thousand contacts costs megabytes.
    void setHolder(ContactList *list) { holder = list; }

signals:
    void sgNameChanged(ZDModelAbstract *model, QString name);

protected:
    // Told before the item's own receivers, as a connection made when the list took the item in.
    ContactList *holder = nullptr;

private:
    int itemId;
    QString itemName;

    static quint64 idChanges;
};

using ZDModelList = QVector<ZDModelAbstract *>;
