/*
 * Turns a numeric node type into the resource addresses of its page and icons, and reads and
 * writes that number as JSON. The static functions take any id and the member functions pass their
 * own; all of them go through one table and one range check, so an unknown id gives an empty
 * address.
 */
#include "notes/Type.h"

#include "common/Helpers.h"

namespace logic {
namespace note {

namespace {
// The page name keeps its capitals because it is part of a QML file name; the icon name is the
// lower-case start of an image file name.
struct Kind {
    const char *page;
    const char *icon;
};
// Indexed by type id, so the order must match Type::Id: entry 4 is BankCard, as is BankCardType.
const Kind kinds[] = {
    {"Folder", "folder"},   {"Memo", "memo"},         {"Account", "account"},
    {"Contact", "contact"}, {"BankCard", "bankcard"}, {"File", "file"},
};
// Guards each access to the table; the upper bound is its last index and has to grow with it.
bool known(int id)
{
    return id >= 0 && id <= 5;
}
// For id 4 and size "small" the address ends in bankcard_small.png.
QUrl icon(int id, const char *size)
{
    return known(id) ? QUrl(QStringLiteral("qrc:/style/newStyle/pics/note/%1_%2.png")
                                .arg(QLatin1String(kinds[id].icon), QLatin1String(size)))
                     : QUrl();
}
} // namespace

// Anything but a JSON number becomes -1, the same unknown type a default Type has.
void Type::fromJson(const QJsonValue &json)
{
    id = json.isDouble() ? jsonNumberToInt(json) : -1;
}

QJsonValue Type::toJson() const
{
    return id;
}

// Id 1 gives qrc:/qml/Note/MemoPage.qml; -1 or 6 gives an empty address.
QUrl Type::qmlPage(int id)
{
    return known(id)
               ? QUrl(QStringLiteral("qrc:/qml/Note/%1Page.qml").arg(QLatin1String(kinds[id].page)))
               : QUrl();
}

QUrl Type::smallIcon(int id)
{
    return icon(id, "small");
}

QUrl Type::bigIcon(int id)
{
    return icon(id, "big");
}

QUrl Type::qmlPage() const
{
    return qmlPage(id);
}

QUrl Type::smallIcon() const
{
    return smallIcon(id);
}

QUrl Type::bigIcon() const
{
    return bigIcon(id);
}

} // namespace note
} // namespace logic
