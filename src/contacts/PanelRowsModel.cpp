/*
 * Serves and edits the rows through role numbers: a role maps to a field bit, which picks the
 * member and tells whether it was ever set. Two caches hang on row positions, the index behind
 * find() and the measured sizes, and each change to the rows must keep both in step before views
 * are told. setData() either emits dataChanged at once or, during a hold, notes the change for
 * holdChanges() to tell later.
 */
#include "contacts/PanelRowsModel.h"

#include "contacts/CLWv2Roles.h"

#include <algorithm>

namespace {
// Gives 0 for a role that no field stores, which data() and setData() take as unsupported. The
// member rows of a header are not stored either; data() works them out before it comes here.
PanelRow::Field fieldOf(int role)
{
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return PanelRow::Title;
    case CLWv2Role::Kind:
        return PanelRow::Kind;
    case CLWv2Role::Visible:
        return PanelRow::Visible;
    case CLWv2Role::Expanded:
        return PanelRow::Expanded;
    case CLWv2Role::Status:
        return PanelRow::Status;
    case CLWv2Role::Text:
        return PanelRow::Text;
    case CLWv2Role::OwnId:
        return PanelRow::OwnId;
    case CLWv2Role::Id:
        return PanelRow::Id;
    case CLWv2Role::LastMessageTime:
        return PanelRow::LastMessageTime;
    case CLWv2Role::Unread:
        return PanelRow::Unread;
    case CLWv2Role::AuthType:
        return PanelRow::AuthType;
    case CLWv2Role::Favorite:
        return PanelRow::Favorite;
    case CLWv2Role::OwnerId:
        return PanelRow::OwnerId;
    case CLWv2Role::GroupId:
        return PanelRow::GroupId;
    case CLWv2Role::SearchSection:
        return PanelRow::SearchSection;
    default:
        return PanelRow::Field(0);
    }
}

// Null for the strings, the time and the flags. Callers handle those in their own cases first, so
// what reaches their default branch can be dereferenced.
int *intField(PanelRow &row, PanelRow::Field field)
{
    switch (field) {
    case PanelRow::Kind:
        return &row.kind;
    case PanelRow::Status:
        return &row.status;
    case PanelRow::OwnId:
        return &row.ownId;
    case PanelRow::Id:
        return &row.id;
    case PanelRow::Unread:
        return &row.unread;
    case PanelRow::AuthType:
        return &row.authType;
    case PanelRow::OwnerId:
        return &row.ownerId;
    case PanelRow::GroupId:
        return &row.groupId;
    case PanelRow::SearchSection:
        return &row.searchSection;
    default:
        return nullptr;
    }
}

// The flag a row holds under `field`, and whether writing `value` changed it.
bool writeFlag(PanelRow &row, PanelRow::Field field, bool value, bool present)
{
    bool old = false;
    switch (field) {
    case PanelRow::Visible:
        old = row.visible;
        row.visible = value;
        break;
    case PanelRow::Expanded:
        old = row.expanded;
        row.expanded = value;
        break;
    case PanelRow::Favorite:
        old = row.favorite;
        row.favorite = value;
        break;
    default:
        break;
    }
    // A first write counts as a change even if the value matches the default: writing false to an
    // unset flag turns an invalid variant into false.
    return !present || old != value;
}

// Writes `value` into the field; false when it already held that value.
template <class T> bool assign(T &field, const T &value, bool present)
{
    if (present && field == value)
        return false;
    field = value;
    return true;
}
} // namespace

int PanelRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rows.size();
}

QVariant PanelRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows.size() || index.column() != 0)
        return QVariant();
    const PanelRow &row = rows.at(index.row());
    if (role == CLWv2Role::MemberRows) {
        if (row.kind != CLWv2RowKind::GroupHeader)
            return QVariant();
        return QVariant::fromValue(memberRows(index.row()));
    }
    const PanelRow::Field field = fieldOf(role);
    // A field that was not set reads as an invalid variant, not as 0 or an empty string.
    if (!field || !row.has(field))
        return QVariant();
    switch (field) {
    case PanelRow::Title:
        return row.title;
    case PanelRow::Text:
        return row.text;
    case PanelRow::LastMessageTime:
        return row.lastMessageTime;
    case PanelRow::Visible:
        return row.visible;
    case PanelRow::Expanded:
        return row.expanded;
    case PanelRow::Favorite:
        return row.favorite;
    default:
        // The cast only lets intField() serve both reading and writing; the row is not modified
        // here.
        return *intField(const_cast<PanelRow &>(row), field);
    }
}

bool PanelRowsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.row() >= rows.size() || index.column() != 0)
        return false;
    const PanelRow::Field field = fieldOf(role);
    if (!field)
        return false;
    PanelRow &row = rows[index.row()];
    const bool present = row.has(field);
    bool changed = false;
    // An invalid value unsets the role. Doing so to a role that is already unset is no change and
    // tells nobody.
    if (!value.isValid()) {
        // An unset role reads as its type's default, as the lookups by id expect.
        changed = present;
        switch (field) {
        case PanelRow::Title:
            row.title = QString();
            break;
        case PanelRow::Text:
            row.text = QString();
            break;
        case PanelRow::LastMessageTime:
            row.lastMessageTime = QDateTime();
            break;
        case PanelRow::Visible:
        case PanelRow::Expanded:
        case PanelRow::Favorite:
            writeFlag(row, field, false, false);
            break;
        default:
            *intField(row, field) = 0;
            break;
        }
        row.present &= ~field;
    } else {
        switch (field) {
        case PanelRow::Title:
            changed = assign(row.title, value.toString(), present);
            break;
        case PanelRow::Text:
            changed = assign(row.text, value.toString(), present);
            break;
        case PanelRow::LastMessageTime:
            changed = assign(row.lastMessageTime, value.toDateTime(), present);
            break;
        case PanelRow::Visible:
        case PanelRow::Expanded:
        case PanelRow::Favorite:
            changed = writeFlag(row, field, value.toBool(), present);
            break;
        default:
            changed = assign(*intField(row, field), value.toInt(), present);
            break;
        }
        row.present |= field;
    }
    // The index is keyed by kind and id together, so a change to either makes it stale.
    if (changed && (field == PanelRow::Kind || field == PanelRow::Id))
        forgetRowsIndex();
    // The size was measured for the old title. The sizes may cover fewer rows than there are,
    // hence the bound.
    if (changed && field == PanelRow::Title && index.row() < measured.size())
        measured[index.row()] = QSize();
    if (changed) {
        // The title answers both the display and the edit role, so both are reported whichever one
        // was written.
        const QVector<int> roles = field == PanelRow::Title
                                       ? QVector<int>{Qt::DisplayRole, Qt::EditRole}
                                       : QVector<int>{role};
        if (holds == 0) {
            emit dataChanged(index, index, roles);
            return true;
        }
        // Found by its row; a row that moved meanwhile (one above it removed) is noted anew.
        const auto noted = heldRows.constFind(index.row());
        // The row number alone is not enough. If row 5 was noted and row 2 is then removed, that
        // note follows its row to 4, so a write to the new row 5 finds a note that does not match
        // and adds its own.
        if (noted != heldRows.constEnd() && heldChanges.at(*noted).first == index) {
            QVector<int> &known = heldChanges[*noted].second;
            for (int more : roles) {
                if (!known.contains(more))
                    known.append(more);
            }
        } else {
            heldRows.insert(index.row(), heldChanges.size());
            heldChanges.append(qMakePair(QPersistentModelIndex(index), roles));
        }
    }
    // True means the role was accepted, even where the value was the same and nothing was emitted.
    return true;
}

void PanelRowsModel::holdChanges(bool hold)
{
    // After two holds the first release goes from 2 to 1 and tells nothing; the second reaches 0
    // and tells. A release without a hold stays at 0.
    holds = hold ? holds + 1 : qMax(0, holds - 1);
    if (holds > 0)
        return;
    QVector<QPair<QPersistentModelIndex, QVector<int>>> changes;
    // The notes are taken out before anything is emitted, so a slot that writes or starts a new
    // hold begins with empty ones.
    changes.swap(heldChanges);
    heldRows.clear();
    // A few rows are told one by one, in order, as they would have been told. Many are told as
    // one range: a sorting proxy sorts the rows of a change and lays its view out again, for
    // each change it is told of.
    if (changes.size() <= MostToldOneByOne) {
        // A row removed meanwhile has nothing left to tell.
        for (const auto &change : qAsConst(changes)) {
            if (change.first.isValid())
                emit dataChanged(change.first, change.first, change.second);
        }
        return;
    }
    // Nine changes spread over rows 3 to 40 become one signal for 3 to 40 with the roles of all of
    // them, including the unchanged rows between.
    int first = -1;
    int last = -1;
    QVector<int> roles;
    for (const auto &change : qAsConst(changes)) {
        if (!change.first.isValid())
            continue;
        const int row = change.first.row();
        first = first < 0 ? row : qMin(first, row);
        last = qMax(last, row);
        for (int role : change.second) {
            if (!roles.contains(role))
                roles.append(role);
        }
    }
    // `first` is still -1 if every noted row was removed in the meantime.
    if (first >= 0)
        emit dataChanged(index(first), index(last), roles);
}

Qt::ItemFlags PanelRowsModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= rows.size())
        return Qt::NoItemFlags;
    const PanelRow &row = rows.at(index.row());
    // A group header is only clicked; the other rows keep an item's usual flags.
    if (row.kind == CLWv2RowKind::GroupHeader)
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsDragEnabled |
           Qt::ItemIsDropEnabled;
}

bool PanelRowsModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || row < 0 || count <= 0 || row + count > rows.size())
        return false;
    // Qt wants the last row inclusive: removing 3 rows from row 4 announces 4 to 6.
    beginRemoveRows(parent, row, row + count - 1);
    rows.remove(row, count);
    // With 10 rows of which 6 have a size entry, removing 4 from row 4 on drops only the 2 entries
    // that exist.
    if (row < measured.size())
        measured.remove(row, qMin(count, measured.size() - row));
    // Rows after the gap have moved up, so the indexed positions are wrong. Dropped before
    // endRemoveRows(), whose listeners may call find().
    forgetRowsIndex();
    endRemoveRows();
    return true;
}

void PanelRowsModel::clear()
{
    beginResetModel();
    // Fresh vectors give the memory back, where clear() may keep the capacity. The reset also
    // invalidates the persistent indexes of held changes, so the end of a hold skips them.
    rows = QVector<PanelRow>();
    measured = QVector<QSize>();
    forgetRowsIndex();
    endResetModel();
}

void PanelRowsModel::append(QVector<PanelRow> added)
{
    // One insertion for the lot: a proxy re-sorts once, not once per row.
    if (added.isEmpty())
        return;
    const int first = rows.size();
    beginInsertRows(QModelIndex(), first, first + added.size() - 1);
    // An empty page takes over the caller's vector whole, then gives up its spare capacity.
    if (rows.isEmpty()) {
        rows = std::move(added);
        rows.squeeze();
    } else {
        rows.reserve(first + added.size());
        for (PanelRow &row : added)
            rows.append(std::move(row));
    }
    // An index that is not built needs nothing here, as the next find() covers the new rows too.
    // One that is built must be complete before endInsertRows() lets listeners look rows up.
    if (indexed) {
        // An appended row goes after any equal one already there, which stays the first.
        for (int at = first; at < rows.size(); ++at) {
            const quint64 key = keyOf(rows.at(at).kind, rows.at(at).id);
            if (!rowsIndex.contains(key))
                rowsIndex.insert(key, at);
        }
    }
    endInsertRows();
}

QSize PanelRowsModel::measuredSize(int row, int look) const
{
    if (look != measuredLook || row < 0 || row >= measured.size())
        return QSize();
    return measured.at(row);
}

void PanelRowsModel::keepMeasuredSize(int row, int look, const QSize &size) const
{
    if (row < 0 || row >= rows.size())
        return;
    // Sizes taken under another look are worthless, so all are blanked before the new look is
    // recorded.
    if (look != measuredLook) {
        measured.fill(QSize());
        measuredLook = look;
    }
    // Rows appended since the last measurement get invalid sizes, which read as not measured.
    if (measured.size() < rows.size())
        measured.resize(rows.size());
    measured[row] = size;
}

int PanelRowsModel::find(int kind, int id) const
{
    if (!indexed) {
        rowsIndex.clear();
        rowsIndex.reserve(rows.size());
        // Backwards, so that the first of equal rows is the one kept.
        for (int at = rows.size() - 1; at >= 0; --at)
            rowsIndex.insert(keyOf(rows.at(at).kind, rows.at(at).id), at);
        indexed = true;
    }
    // The key holds the kind in its upper 32 bits and the id in its lower 32, so a negative id
    // cannot spill into the kind.
    return rowsIndex.value(keyOf(kind, id), -1);
}

void PanelRowsModel::forgetRowsIndex()
{
    indexed = false;
    rowsIndex.clear();
}

// With headers at rows 0 and 3, header 0 gives 1 and 2; a header directly followed by another
// gives an empty list. The result holds positions, so it is outdated once rows are inserted or
// removed before them.
QList<int> PanelRowsModel::memberRows(int header) const
{
    QList<int> members;
    const int count = rows.size();
    for (int at = header + 1; at < count; ++at) {
        const PanelRow &row = rows.at(at);
        if (row.kind == CLWv2RowKind::GroupHeader)
            break;
        members.append(at);
    }
    return members;
}
