#include "ui/main/SettingsSection.h"

#include <QObject>

SettingsSection::SettingsSection(ISettingsSectionCallback *callback)
    : PlaceholderSection(
          QStringLiteral("image://icons/style/newStyle/pics/panel/properties_new_active.png"),
          QObject::tr("Настройки"))
    , callback(callback)
{
}

void SettingsSection::onLogin(bool isAdmin)
{
    admin = isAdmin;
}
