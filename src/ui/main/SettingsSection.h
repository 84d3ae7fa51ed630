#pragma once

#include "ui/main/PlaceholderSection.h"

class ISettingsSectionCallback;

// The settings section; it tells the application area when the settings changed.
class SettingsSection : public PlaceholderSection {
public:
    explicit SettingsSection(ISettingsSectionCallback *callback);

    void onLogin(bool isAdmin);
    bool adminMode() const { return admin; }
    ISettingsSectionCallback *settingsCallback() const { return callback; }

private:
    ISettingsSectionCallback *callback;
    bool admin = false;
};
