#pragma once

#include <QAbstractListModel>
#include <QPointer>

#include <functional>
#include <vector>

// A list of objects someone else owns, for QML: role 1 "item" is the row's object, null once it
// is gone (the row stays until the next clear).
class ObjectListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum { ItemRole = 1 };

    using Filter = std::function<bool(QObject *)>;
    using Callback = std::function<void()>;

    explicit ObjectListModel(Filter filter = Filter(), Callback changed = Callback(),
                             Callback cleared = Callback());

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // With notify, the filter may refuse the object and the change callback runs.
    void append(QObject *object, bool notify);
    // With notify, the cleared and then the change callback run inside the reset.
    void clear(bool notify);

    // Null when the row's object is gone or the row does not exist.
    QObject *at(int row) const;

private:
    std::vector<QPointer<QObject>> rows;
    Filter filter;
    Callback cleared;
    Callback changed;
};
