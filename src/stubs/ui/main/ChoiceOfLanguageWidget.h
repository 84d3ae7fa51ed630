#pragma once

#include <QWidget>

// The interface language page of the settings section. Stand-in: its title; counts `init`.
class ChoiceOfLanguageWidget : public QWidget {
    Q_OBJECT
public:
    explicit ChoiceOfLanguageWidget(QWidget *parent = nullptr);

    // Test seam.
    int inits() const { return initCount; }

public slots:
    void init();

private slots:
    void clicked();
    void pressSave();

private:
    int initCount = 0;
};
