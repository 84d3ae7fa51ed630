#include "ui/main/AppSectionInfo.h"

AppSectionInfo::AppSectionInfo(const QVariant &id)
    : sectionId(id)
    , activeValue([this] { emit activeChanged(); }, false)
    , visibleValue([this] { emit visibleChanged(); }, true)
    , iconValue([this] { emit iconChanged(); })
    , titleValue([this] { emit titleChanged(); })
    , tooltipValue([this] { emit tooltipChanged(); })
    , indicatorIconValue([this] { emit indicatorIconChanged(); })
    , indicatorTextValue([this] { emit indicatorTextChanged(); })
{
}
