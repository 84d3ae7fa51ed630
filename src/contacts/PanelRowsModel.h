#pragma once

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QPair>
#include <QPersistentModelIndex>
#include <QSize>
#include <QString>
#include <QVector>

// One row of a contact panel page: the values its roles show, each present only once set.
// The strings are copies of the items' own, so they share their text.
struct PanelRow {
    // The roles a row can hold; `present` has the bit of each that was set.
    enum Field : quint16 {
        Title = 1 << 0,
        Kind = 1 << 1,
        Visible = 1 << 2,
        Expanded = 1 << 3,
        Status = 1 << 4,
        Text = 1 << 5,
        OwnId = 1 << 6,
        Id = 1 << 7,
        LastMessageTime = 1 << 8,
        Unread = 1 << 9,
        AuthType = 1 << 10,
        Favorite = 1 << 11,
        OwnerId = 1 << 12,
        GroupId = 1 << 13,
        SearchSection = 1 << 14,
    };

    QString title;
    QString text;
    QDateTime lastMessageTime;
    int kind = 0;
    int id = 0;
    int ownId = 0;
    int groupId = 0;
    int ownerId = 0;
    int unread = 0;
    int authType = 0;
    int status = 0;
    int searchSection = 0;
    quint16 present = 0;
    // Bit fields: the row then fits in 64 bytes.
    bool visible : 1;
    bool expanded : 1;
    bool favorite : 1;

    PanelRow()
        : visible(false)
        , expanded(false)
        , favorite(false)
    {
    }

    bool has(Field field) const { return present & field; }

    PanelRow &setTitle(const QString &value) { return set(title, value, Title); }
    PanelRow &setText(const QString &value) { return set(text, value, Text); }
    PanelRow &setTime(const QDateTime &value)
    {
        return set(lastMessageTime, value, LastMessageTime);
    }
    PanelRow &setKind(int value) { return set(kind, value, Kind); }
    PanelRow &setId(int value) { return set(id, value, Id); }
    PanelRow &setOwnId(int value) { return set(ownId, value, OwnId); }
    PanelRow &setGroupId(int value) { return set(groupId, value, GroupId); }
    PanelRow &setOwnerId(int value) { return set(ownerId, value, OwnerId); }
    PanelRow &setUnread(int value) { return set(unread, value, Unread); }
    PanelRow &setAuthType(int value) { return set(authType, value, AuthType); }
    PanelRow &setStatus(int value) { return set(status, value, Status); }
    PanelRow &setSection(int value) { return set(searchSection, value, SearchSection); }
    PanelRow &setVisible(bool value)
    {
        visible = value;
        return mark(Visible);
    }
    PanelRow &setExpanded(bool value)
    {
        expanded = value;
        return mark(Expanded);
    }
    PanelRow &setFavorite(bool value)
    {
        favorite = value;
        return mark(Favorite);
    }

private:
    template <class T> PanelRow &set(T &field, const T &value, Field bit)
    {
        field = value;
        return mark(bit);
    }
    PanelRow &mark(Field bit)
    {
        present |= bit;
        return *this;
    }
};
// Its members are all relocatable: a growing vector of rows moves them as bytes.
Q_DECLARE_TYPEINFO(PanelRow, Q_MOVABLE_TYPE);

// The rows of one page of the contact panel, flat, under the roles of CLWv2Role. A row is a
// few ints and shared strings rather than an item object with a vector of variants: the pages
// hold a row per contact each. A group header's member rows are the contact rows after it up to
// the next header.
class PanelRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

    void clear();
    void append(QVector<PanelRow> added);
    const PanelRow &at(int row) const { return rows.at(row); }
    // The first row of `kind` with this id, -1 when none.
    int find(int kind, int id) const;
    // The rows of the members of the group header at `header`.
    QList<int> memberRows(int header) const;

    // While held, a changed row is only noted; the end of the hold tells of each, in order, as
    // it would have been told, so that a proxy sorts and filters it then; of more than a few, as
    // one range. Holds nest: the last one to end tells.
    void holdChanges(bool hold);

    // The size a view measured for a row's title under the look `look` numbers, kept until the
    // title changes or the look does; invalid when not measured.
    QSize measuredSize(int row, int look) const;
    void keepMeasuredSize(int row, int look, const QSize &size) const;

private:
    static quint64 keyOf(int kind, int id) { return quint64(quint32(kind)) << 32 | quint32(id); }
    void forgetRowsIndex();

    QVector<PanelRow> rows;
    // Beside the rows rather than in them, and only as far as a view measured: most pages are
    // never shown.
    mutable QVector<QSize> measured;
    mutable int measuredLook = 0;
    // Kind and id to the first row of them: a list update looks up every contact it names.
    // Made on the first lookup after rows moved, kept up to date as rows are appended.
    mutable QHash<quint64, int> rowsIndex;
    mutable bool indexed = false;
    static constexpr int MostToldOneByOne = 8;
    int holds = 0;
    QVector<QPair<QPersistentModelIndex, QVector<int>>> heldChanges;
    QHash<int, int> heldRows; // the row of each held change, to its place in heldChanges
};
