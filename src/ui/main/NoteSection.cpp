/*
 * Supplies the placeholder section with a fixed icon and translated title.
 */
#include "ui/main/NoteSection.h"

#include <QObject>

NoteSection::NoteSection()
    : PlaceholderSection(QStringLiteral("image://icons/style/newStyle/pics/panel/records.png"),
                         QObject::tr("Заметки"))
{
}
