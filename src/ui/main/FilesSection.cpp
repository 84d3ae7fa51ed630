#include "ui/main/FilesSection.h"

#include <QObject>

FilesSection::FilesSection()
    : PlaceholderSection(QStringLiteral("image://icons/style/newStyle/pics/panel/file_active.png"),
                         QObject::tr("Файлы"))
{
}
