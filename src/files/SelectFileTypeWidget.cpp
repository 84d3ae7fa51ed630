/*
 * Shows a column of three checkable buttons that act as one exclusive choice of file list. Each
 * click slot passes its button and list number to choose, which stores the number, settles the
 * checked states and tells whether the slot should emit its signal. The number is stored before
 * the signal goes out, so a receiver that calls listType already sees the new list.
 */
#include "files/SelectFileTypeWidget.h"

#include "common/Helpers.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString formTr(const char *text)
{
    return QCoreApplication::translate("SelectFileTypeWidget", text);
}

QPushButton *listButton(QWidget *parent, const char *name, const char *text)
{
    auto *button = new QPushButton(formTr(text), parent);
    button->setObjectName(QLatin1String(name));
    button->setCheckable(true);
    button->setFlat(true);
    button->setFixedHeight(60);
    return button;
}

} // namespace

void SelectFileTypeWidgetForm::setupUi(QWidget *column)
{
    if (column->objectName().isEmpty())
        column->setObjectName(QStringLiteral("SelectFileTypeWidget"));
    column->resize(300, 334);
    column->setWindowTitle(formTr("Form"));
    verticalLayout = new QVBoxLayout(column);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 1, 0);

    header = new QLabel(formTr("Файловое хранилище"), column);
    header->setObjectName(QStringLiteral("header"));
    header->setFixedHeight(56);
    QFont font;
    font.setFamily(QStringLiteral("Open Sans"));
    font.setBold(true);
    font.setWeight(75);
    header->setFont(font);
    header->setAlignment(Qt::AlignCenter);
    verticalLayout->addWidget(header);

    favorites = listButton(column, "favorites", "Избранные");
    incomings = listButton(column, "incomings", "Полученные");
    outgoings = listButton(column, "outgoings", "Отправленные");
    verticalLayout->addWidget(favorites);
    verticalLayout->addWidget(incomings);
    verticalLayout->addWidget(outgoings);
    // Takes up the spare height, so the buttons stay together under the header.
    verticalLayout->addItem(new QSpacerItem(20, 237, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

SelectFileTypeWidget::SelectFileTypeWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new SelectFileTypeWidgetForm)
{
    ui->setupUi(this);
    const QByteArray sheet =
        readFile(QStringLiteral(":/style/newStyle/qss/Forms/fileSystem/SelectFileTypeWidget.qss"));
    // The sheet ends at the first zero byte, if there is one: with a zero at index 880, the first
    // 880 bytes are used.
    const int end = sheet.indexOf('\0');
    setStyleSheet(QString::fromLatin1(end < 0 ? sheet : sheet.left(end)));

    connect(ui->favorites, &QPushButton::clicked, this, &SelectFileTypeWidget::onFavoritesClicked);
    connect(ui->incomings, &QPushButton::clicked, this, &SelectFileTypeWidget::onIncomingsClicked);
    connect(ui->outgoings, &QPushButton::clicked, this, &SelectFileTypeWidget::onOutgoingsClicked);
    // setChecked does not emit clicked, so no pressFavorites goes out during construction.
    ui->favorites->setChecked(true);
    type = 3;
}

SelectFileTypeWidget::~SelectFileTypeWidget()
{
    // Frees only the struct of pointers; the widgets are children of this one and go with it.
    delete ui;
}

// Qt toggles a checkable button before it emits clicked, so checked is the state after the click.
// With favourites checked, a click on it arrives as false: it is checked again and false is
// returned, so no signal follows. A click on incomings arrives as true, and the other two are
// unchecked.
bool SelectFileTypeWidget::choose(QPushButton *button, bool checked, int listType)
{
    type = listType;
    if (!checked) {
        button->setChecked(true);
        return false;
    }
    for (QPushButton *other : {ui->favorites, ui->incomings, ui->outgoings}) {
        if (other != button)
            other->setChecked(false);
    }
    return true;
}

void SelectFileTypeWidget::onFavoritesClicked(bool checked)
{
    if (choose(ui->favorites, checked, 3))
        emit pressFavorites();
}

void SelectFileTypeWidget::onIncomingsClicked(bool checked)
{
    if (choose(ui->incomings, checked, 1))
        emit pressIncomings();
}

void SelectFileTypeWidget::onOutgoingsClicked(bool checked)
{
    if (choose(ui->outgoings, checked, 2))
        emit pressOutgoings();
}
