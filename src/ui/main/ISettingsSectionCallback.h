#pragma once

// How the settings section tells the application area that the settings changed.
class ISettingsSectionCallback {
public:
    virtual void onSettingsUpdated() = 0;

protected:
    ~ISettingsSectionCallback() = default;
};
