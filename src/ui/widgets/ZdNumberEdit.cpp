/*
 * Steps through a list of texts, using the shown text itself as the position: no index is stored,
 * and each click looks the label's text up in the list. Entries therefore have to be distinct,
 * since indexOf() finds the first match. sgItemChanged() goes out only when a click really moves.
 */
#include "ui/widgets/ZdNumberEdit.h"

#include "ui/widgets/QZDLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

ZdNumberEdit::ZdNumberEdit(QWidget *parent)
    : QFrame(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setMargin(3);
    // Until the first addItem(), text() returns this single space.
    valueLabel = new QLabel(QStringLiteral(" "), this);
    row->addWidget(valueLabel);

    auto *arrows = new QVBoxLayout;
    arrows->setMargin(0);
    arrows->setSpacing(2);
    row->addLayout(arrows);
    // Pictures rather than rich text: a label's rich text finds no "qrc:" image.
    upLabel = new QZDLabel(this);
    upLabel->setPixmap(QPixmap(QStringLiteral(":/style/newStyle/pics/dialog/picker_up.png")));
    downLabel = new QZDLabel(this);
    downLabel->setPixmap(QPixmap(QStringLiteral(":/style/newStyle/pics/dialog/picker_down.png")));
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

// Up goes back along the list, down goes on along it.
void ZdNumberEdit::clickBtUp()
{
    const int index = entries.indexOf(valueLabel->text());
    // 0 is the first entry and -1 means the shown text is not in the list, as before any
    // addItem(); neither has a predecessor.
    if (index <= 0)
        return;
    valueLabel->clear();
    valueLabel->setText(entries.at(index - 1));
    emit sgItemChanged();
}

void ZdNumberEdit::clickBtDn()
{
    const int index = entries.indexOf(valueLabel->text());
    // With three entries the last has index 2, and 2 + 1 == 3 stops there. An empty list stops
    // too: indexOf() gives -1, and -1 + 1 equals its size of 0.
    if (index + 1 == entries.size())
        return;
    valueLabel->clear();
    valueLabel->setText(entries.at(index + 1));
    emit sgItemChanged();
}
