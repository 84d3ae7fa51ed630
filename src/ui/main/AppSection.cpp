#include "ui/main/AppSection.h"

namespace {
// Never reset: ids stay unique across the application areas of one run.
int nextSectionId = 0;
} // namespace

AppSection::AppSection()
    : info(QVariant(nextSectionId++))
{
    QObject::connect(&info, &AppSectionInfo::activeChanged, &info, [this] {
        if (info.active())
            onActivated();
        else
            onDeactivated();
    });
}

AppSection::~AppSection() = default;

AppSectionView AppSection::view()
{
    AppSectionView record;
    record.info = &info;
    initView(record);
    if (info.tooltip().isEmpty())
        info.setTooltip(info.title());
    return record;
}

void AppSection::setActive(bool active)
{
    info.setActive(active);
}

void AppSection::reset()
{
    onReset();
}
