#pragma once

#include <QWidget>

class Ui_ChoiceOfLanguageWidget;

namespace KorvainSettings {
class Settings;
}

// The interface language page of the settings section: Russian or English, stored for the next
// start of the application (the translation is chosen at start-up).
class ChoiceOfLanguageWidget : public QWidget {
    Q_OBJECT
public:
    explicit ChoiceOfLanguageWidget(QWidget *parent = nullptr);
    ~ChoiceOfLanguageWidget() override;

public slots:
    // Shows the stored language and hides "save"; also drops a choice that was not saved.
    void init();

private slots:
    void clicked();
    void pressSave();

private:
    Q_DISABLE_COPY(ChoiceOfLanguageWidget)

    void repolishButtons();

    Ui_ChoiceOfLanguageWidget *form;
    KorvainSettings::Settings *settings;
    int currentLanguage = 0; // of the stored setting; German and French read as themselves
    int chosenLanguage = 0;  // clicked, not yet saved
};
