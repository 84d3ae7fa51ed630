/*
 * Hands PlaceholderSection its icon address and translated title, nothing more.
 */
#include "ui/main/AdminSection.h"

#include <QObject>

AdminSection::AdminSection()
    : PlaceholderSection(QStringLiteral("image://icons/style/newStyle/pics/panel/admin_active.png"),
                         QObject::tr("Админ"))
{
}
