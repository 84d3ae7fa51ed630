#pragma once

#include "ui/main/AppSection.h"

#include <QMetaObject>
#include <QVector>

class AccountWidget;
class CallsSettingsWidget;
class ChoiceOfLanguageWidget;
class ISettingsSectionCallback;
class QStackedWidget;
class QWidget;
class SecurityWidget;
class SettingsWidget;

// The settings section: the settings menu in the left column, the page it chooses in the right
// one (account, security, language, calls), each page wired to the server connection.
class SettingsSection : public AppSection {
public:
    explicit SettingsSection(ISettingsSectionCallback *callback);
    ~SettingsSection() override;

    // With every log-in's administrator flag.
    void onLogin(bool isAdmin);

protected:
    void initView(AppSectionView &view) override;
    void onActivated() override;
    void onReset() override;

private:
    // A widget a page made at run time, for the controller once it holds the section.
    void watch(QWidget *widget);

    ISettingsSectionCallback *callback; // the area
    SettingsWidget *menu;
    QStackedWidget *pages;
    AccountWidget *accountPage = nullptr;
    SecurityWidget *securityPage = nullptr;
    ChoiceOfLanguageWidget *languagePage = nullptr;
    CallsSettingsWidget *callsPage = nullptr;
    // The handlers that reach the section; the pages may outlive it in the area's tree.
    QVector<QMetaObject::Connection> handlers;
};
