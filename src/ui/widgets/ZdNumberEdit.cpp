#include "ui/widgets/ZdNumberEdit.h"

#include "ui/widgets/QZDLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

ZdNumberEdit::ZdNumberEdit(QWidget *parent)
    : QFrame(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setMargin(3);
    valueLabel = new QLabel(QStringLiteral(" "), this);
    row->addWidget(valueLabel);

    auto *arrows = new QVBoxLayout;
    arrows->setMargin(0);
    row->addLayout(arrows);
    upLabel = new QZDLabel(
        QStringLiteral("<img src='qrc:/style/newStyle/pics/contact-list/group_collapsed.png'/>"),
        this);
    downLabel = new QZDLabel(
        QStringLiteral("<img src='qrc:/style/newStyle/pics/contact-list/group_expanded.png'/>"),
        this);
    arrows->addWidget(upLabel);
    arrows->addWidget(downLabel);

    connect(upLabel, &QZDLabel::clicked, this, &ZdNumberEdit::clickBtUp);
    connect(downLabel, &QZDLabel::clicked, this, &ZdNumberEdit::clickBtDn);
}

void ZdNumberEdit::addItem(const QString &text)
{
    entries.append(text);
    valueLabel->setText(entries.last());
}

QString ZdNumberEdit::text() const
{
    return valueLabel->text();
}

void ZdNumberEdit::clickBtUp()
{
    const int index = entries.indexOf(valueLabel->text());
    if (index <= 0)
        return;
    valueLabel->clear();
    valueLabel->setText(entries.at(index - 1));
    emit sgItemChanged();
}

void ZdNumberEdit::clickBtDn()
{
    const int index = entries.indexOf(valueLabel->text());
    if (index + 1 == entries.size())
        return;
    valueLabel->clear();
    valueLabel->setText(entries.at(index + 1));
    emit sgItemChanged();
}
