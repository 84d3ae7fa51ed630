#pragma once

#include <QStringList>

#include <link.h>

// The paths of the shared objects loaded into this process that contain `part`.
inline QStringList loadedLibraries(const QString &part)
{
    struct Search {
        QString part;
        QStringList found;
    } search{part, {}};
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) {
            auto *s = static_cast<Search *>(data);
            const QString path = QString::fromLocal8Bit(info->dlpi_name);
            if (path.contains(s->part))
                s->found << path;
            return 0;
        },
        &search);
    return search.found;
}
