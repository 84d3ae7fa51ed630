/*
 * Lets the user pick Russian or English with two exclusive buttons and stores the pick in the
 * settings. init() reads the stored language into currentLanguage, clicked() keeps a differing
 * pick in chosenLanguage and shows the save button, and pressSave() writes that pick and tells the
 * user to restart.
 */
#include "ui/main/ChoiceOfLanguageWidget.h"

#include "app/Settings.h"
#include "common/Helpers.h"
#include "ui/widgets/ModalHooks.h"

#include "ui_ChoiceOfLanguageWidget.h"

#include <QStyle>

namespace {
const int English = 0;
const int Russian = 1;
} // namespace

ChoiceOfLanguageWidget::ChoiceOfLanguageWidget(QWidget *parent)
    : QWidget(parent)
    , form(new Ui_ChoiceOfLanguageWidget)
    , settings(KorvainSettings::Settings::instance())
{
    form->setupUi(this);

    const QByteArray style =
        readFile(QStringLiteral(":/style/newStyle/qss/Forms/Settings/ChoiceOfLanguageWidget.qss"));
    // The sheet is cut at its first zero byte; without one, indexOf() gives -1 and the whole text
    // is used.
    const int end = style.indexOf('\0');
    setStyleSheet(QString::fromLatin1(end < 0 ? style : style.left(end)));

    init();
}

ChoiceOfLanguageWidget::~ChoiceOfLanguageWidget()
{
    delete form;
}

void ChoiceOfLanguageWidget::init()
{
    form->save->hide();
    currentLanguage = languageFromName(settings->language());
    chosenLanguage = currentLanguage;

    // Both off first: the buttons are exclusive, and setChecked(false) alone would not release
    // the checked one.
    form->rus->setAutoExclusive(false);
    form->en->setAutoExclusive(false);
    form->rus->setChecked(false);
    form->en->setChecked(false);
    form->rus->setAutoExclusive(true);
    form->en->setAutoExclusive(true);
    // A stored language other than Russian checks the English button, but currentLanguage keeps
    // its own value, so for a third language clicked() with English checked still offers to save.
    if (currentLanguage == Russian)
        form->rus->setChecked(true);
    else
        form->en->setChecked(true);
    repolishButtons();
}

void ChoiceOfLanguageWidget::clicked()
{
    repolishButtons();
    if (form->rus->isChecked() && currentLanguage != Russian) {
        chosenLanguage = Russian;
        form->save->show();
    } else if (form->en->isChecked() && currentLanguage != English) {
        chosenLanguage = English;
        form->save->show();
    } else {
        form->save->hide();
    }
}

void ChoiceOfLanguageWidget::pressSave()
{
    form->save->hide();
    settings->setLanguage(chosenLanguage == Russian ? QStringLiteral("Russian")
                                                    : QStringLiteral("English"));
    // From here on clicked() compares with the saved language, so picking it again hides the save
    // button instead of showing it.
    currentLanguage = chosenLanguage;
    ModalHooks::message(QMessageBox::Information, this, tr("Внимание"),
                        tr("Для того, чтобы изменения вступили в силу, перезапустите приложение"),
                        QMessageBox::Ok);
}

void ChoiceOfLanguageWidget::repolishButtons()
{
    // Their look depends on the checked state, which style sheets do not follow by themselves.
    for (QWidget *button : {static_cast<QWidget *>(form->rus), static_cast<QWidget *>(form->en)}) {
        button->style()->unpolish(button);
        button->style()->polish(button);
    }
}
