/*
 * Shows a centred title and counts init() calls; clicked() and pressSave() are empty, so they
 * leave the count alone.
 */
#include "ui/main/ChoiceOfLanguageWidget.h"

#include <QLabel>
#include <QVBoxLayout>

ChoiceOfLanguageWidget::ChoiceOfLanguageWidget(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Язык приложения"), this), 0, Qt::AlignCenter);
}

void ChoiceOfLanguageWidget::init()
{
    ++initCount;
}

void ChoiceOfLanguageWidget::clicked() {}

void ChoiceOfLanguageWidget::pressSave() {}
