/*
 * A panel for choosing whether messages go out with a limited lifetime, once, always or not at
 * all, and how long that is. One table both fills the two pickers and turns a picked label back
 * into seconds. A click on a button stores the mode, emits it with its seconds through
 * sgGetTimeMsg and shows that mode's picker; a change in a picker emits again for the stored mode.
 * Resetting takes the same path as a click on the off button, so listeners hear of it too.
 */
#include "conversations/Msg_SD_Widget.h"

#include "common/Helpers.h"
#include "ui/widgets/ZdNumberEdit.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// `text` is the untranslated source string, looked up in the translations at each use; `seconds`
// is what the signal carries.
struct Lifetime {
    const char *text;
    int seconds;
};

// The padding spaces line the entries up in the picker's fixed-width label.
const Lifetime lifetimes[] = {
    {QT_TRANSLATE_NOOP("Msg_SD_Widget", " 1 сек"), 1},
    {QT_TRANSLATE_NOOP("Msg_SD_Widget", " 5 сек"), 5},
    {QT_TRANSLATE_NOOP("Msg_SD_Widget", "30 сек"), 30},
    {QT_TRANSLATE_NOOP("Msg_SD_Widget", " 1 мин"), 60},
    {QT_TRANSLATE_NOOP("Msg_SD_Widget", " 5 мин"), 300},
    {QT_TRANSLATE_NOOP("Msg_SD_Widget", "30 мин"), 1800},
    {QT_TRANSLATE_NOOP("Msg_SD_Widget", " 1 час"), 3600},
    {QT_TRANSLATE_NOOP("Msg_SD_Widget", " 6 час"), 21600},
    {QT_TRANSLATE_NOOP("Msg_SD_Widget", " сутки"), 86400},
};

// Filling the pickers and looking a label up both go through here, so the two sides compare equal
// while the translation stays the same.
QString entryText(const Lifetime &entry)
{
    return QCoreApplication::translate("Msg_SD_Widget", entry.text);
}

// Qt doesn't re-evaluate style sheet rules when a dynamic property changes; taking the style off
// and putting it on again makes it do so.
void repolish(QWidget *widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

} // namespace

Msg_SD_Widget::Msg_SD_Widget()
    : QWidget(nullptr)
{
    // Registered by name so that the enum can be an argument of queued signal connections.
    qRegisterMetaType<Msg_SD_Widget::TYPE_SD_MSG>("Msg_SD_Widget::TYPE_SD_MSG");
    const QByteArray sheet = readFile(QStringLiteral(":/style/newStyle/qss/msg_sd_widget.qss"));
    // Used up to the first zero byte, or whole when there is none.
    setStyleSheet(QString::fromUtf8(sheet.left(sheet.indexOf('\0') < 0 ? sheet.size()
                                                                          : sheet.indexOf('\0'))));

    head = new QLabel(tr("Отправлять временное\nсообщение:"), this);
    head->setObjectName(QStringLiteral("head"));
    btnOnce = new QRadioButton(tr("Однократно"), this);
    btnAlways = new QRadioButton(tr("Постоянно "), this);
    btnOff = new QRadioButton(tr("Отключено  "), this);
    btnOnce->setObjectName(QStringLiteral("sd_once"));
    btnAlways->setObjectName(QStringLiteral("sd_always"));
    btnOff->setObjectName(QStringLiteral("sd_off"));
    onceTime = new ZdNumberEdit(this);
    alwaysTime = new ZdNumberEdit(this);
    for (const Lifetime &entry : lifetimes) {
        onceTime->addItem(entryText(entry));
        alwaysTime->addItem(entryText(entry));
    }
    // Their room is kept while they are hidden: the menu holding the panel sizes it once, and
    // a choice must not make it grow out of that.
    for (ZdNumberEdit *picker : {onceTime, alwaysTime}) {
        QSizePolicy policy = picker->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        picker->setSizePolicy(policy);
        picker->hide();
    }

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(head);
    auto *onceRow = new QHBoxLayout;
    onceRow->addWidget(btnOnce);
    onceRow->addWidget(onceTime);
    layout->addLayout(onceRow);
    auto *alwaysRow = new QHBoxLayout;
    alwaysRow->addWidget(btnAlways);
    alwaysRow->addWidget(alwaysTime);
    layout->addLayout(alwaysRow);
    layout->addWidget(btnOff);

    // Connected to clicked, which setChecked() doesn't emit: checking a button from code reports
    // nothing by itself.
    connect(btnOnce, &QRadioButton::clicked, this, &Msg_SD_Widget::clickBtnOnceMsg);
    connect(btnAlways, &QRadioButton::clicked, this, &Msg_SD_Widget::clickBtnAlwsysMsg);
    connect(btnOff, &QRadioButton::clicked, this, &Msg_SD_Widget::clickBtnMsgNoSD);
    connect(onceTime, &ZdNumberEdit::sgItemChanged, this, &Msg_SD_Widget::itemChanged);
    connect(alwaysTime, &ZdNumberEdit::sgItemChanged, this, &Msg_SD_Widget::itemChanged);
}

// Goes by the exact label, padding included: untranslated, " 5 мин" gives 300 but "5 мин" without
// its space gives 0, the result for any unknown label.
int Msg_SD_Widget::secondsFromText(const QString &text)
{
    for (const Lifetime &entry : lifetimes) {
        if (text == entryText(entry))
            return entry.seconds;
    }
    return 0;
}

void Msg_SD_Widget::markChosen(QRadioButton *chosen)
{
    for (QRadioButton *button : {btnOnce, btnAlways, btnOff}) {
        // True for the chosen button and false for the other two, so an earlier mark is cleared in
        // the same pass.
        button->setProperty("cliked", button == chosen);
        repolish(button);
    }
}

void Msg_SD_Widget::clickBtnOnceMsg()
{
    alwaysTime->hide();
    // Stored before the signal goes out, so a slot that changes a picker in response already has
    // itemChanged() working with the new mode.
    currentMode = SD_ONCE;
    emit sgGetTimeMsg(SD_ONCE, secondsFromText(onceTime->text()));
    onceTime->show();
    markChosen(btnOnce);
}

void Msg_SD_Widget::clickBtnAlwsysMsg()
{
    onceTime->hide();
    currentMode = SD_ALWAYS;
    emit sgGetTimeMsg(SD_ALWAYS, secondsFromText(alwaysTime->text()));
    alwaysTime->show();
    markChosen(btnAlways);
}

void Msg_SD_Widget::clickBtnMsgNoSD()
{
    onceTime->hide();
    alwaysTime->hide();
    currentMode = SD_OFF;
    emit sgGetTimeMsg(SD_OFF, 0);
    markChosen(btnOff);
}

// Both pickers report here, and the stored mode, not the sender, decides whose label is read.
void Msg_SD_Widget::itemChanged()
{
    if (currentMode == SD_ONCE)
        emit sgGetTimeMsg(SD_ONCE, secondsFromText(onceTime->text()));
    else
        emit sgGetTimeMsg(TYPE_SD_MSG(currentMode), secondsFromText(alwaysTime->text()));
}

void Msg_SD_Widget::resetToOff()
{
    // Exclusivity off for the change, so the group may end with no button checked in between.
    for (QRadioButton *button : {btnOnce, btnAlways}) {
        // While exclusive, Qt refuses to uncheck the checked button of a group, so
        // setChecked(false) would have no effect.
        button->setAutoExclusive(false);
        button->setChecked(false);
        button->setAutoExclusive(true);
    }
    btnOff->setAutoExclusive(false);
    btnOff->setChecked(true);
    btnOff->setAutoExclusive(true);
    // Emitted by hand because setChecked() doesn't: this runs clickBtnMsgNoSD(), which hides both
    // pickers, stores SD_OFF and reports 0 seconds.
    emit btnOff->clicked(true);
}
