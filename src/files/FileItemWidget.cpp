/*
 * Shows one file record as a list row and offers its download and delete menu. The form builds the
 * widgets with placeholder texts, and updateData() fills them from the record and the contact
 * list. A download is not run here: the row asks the record to start, and the record's signals
 * come back to swap the icon for the progress ring, move it and swap it back. Deletion leaves the
 * row as a signal carrying the record.
 */
#include "files/FileItemWidget.h"

#include "common/Helpers.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "ui/widgets/ZDElidedLabel.h"
#include "ui/widgets/ZDKorvainProgressBar.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QTextDocument>
#include <QVBoxLayout>

namespace FileSystem {

namespace {

QString formTr(const char *text)
{
    return QCoreApplication::translate("FileItemWidget", text);
}

QString sizeText(qint64 bytes)
{
    // The cast is reached only for 0 to 1073741823, which fits an int; a size outside that gives
    // an empty text.
    return bytes < 0 || bytes >= 1073741824 ? QString() : fileSizeText(int(bytes));
}

} // namespace

void FileItemWidgetForm::setupUi(QWidget *row)
{
    if (row->objectName().isEmpty())
        row->setObjectName(QStringLiteral("FileItemWidget"));
    row->resize(672, 76);
    row->setMinimumSize(0, 0);
    row->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    row->setProperty("selection", false);
    row->setWindowTitle(formTr("Form"));

    horizontalLayout = new QHBoxLayout(row);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    const QMargins margins = horizontalLayout->contentsMargins();
    horizontalLayout->setContentsMargins(margins.left(), 8, margins.right(), 8);

    load = new ZDKorvainProgressBar(row, true);
    load->setObjectName(QStringLiteral("load"));
    load->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    // The same size as the icon below: one is hidden while the other shows, so the texts beside
    // them do not shift when a download starts or ends.
    load->setFixedSize(48, 48);
    horizontalLayout->addWidget(load);

    icon = new QLabel(row);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setTextFormat(Qt::PlainText); // the end of the file's name
    icon->setFixedSize(48, 48);
    icon->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    icon->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    icon->setMargin(5);
    horizontalLayout->addWidget(icon);

    verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    const QMargins inner = verticalLayout->contentsMargins();
    verticalLayout->setContentsMargins(0, inner.top(), inner.right(), inner.bottom());
    fileName = new ZDElidedLabel(row);
    fileName->setObjectName(QStringLiteral("fileName"));
    fileName->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    QFont nameFont;
    nameFont.setFamily(QStringLiteral("Open Sans,sans-serif"));
    nameFont.setWeight(75);
    fileName->setFont(nameFont);
    fileName->setText(formTr("Имя файла"));
    verticalLayout->addWidget(fileName);

    horizontalLayout_2 = new QHBoxLayout();
    horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout_2->setSpacing(20);
    const QMargins line = horizontalLayout_2->contentsMargins();
    horizontalLayout_2->setContentsMargins(0, line.top(), 0, line.bottom());
    date = new QLabel(formTr("Дата"), row);
    date->setObjectName(QStringLiteral("date"));
    date->setAlignment(Qt::AlignCenter);
    horizontalLayout_2->addWidget(date);
    size = new QLabel(formTr("Размер"), row);
    size->setObjectName(QStringLiteral("size"));
    size->setAlignment(Qt::AlignCenter);
    horizontalLayout_2->addWidget(size);
    horizontalLayout_2->addItem(
        new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addLayout(horizontalLayout_2);
    horizontalLayout->addLayout(verticalLayout);

    verticalLayout_3 = new QVBoxLayout();
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    userName = new QLabel(formTr("Пользователь"), row);
    userName->setObjectName(QStringLiteral("userName"));
    // Names are shown as typed; with the label's default format, one that looks like markup would
    // be rendered as such.
    userName->setTextFormat(Qt::PlainText);
    userName->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    verticalLayout_3->addWidget(userName);
    chatName = new QLabel(formTr("Чат"), row);
    chatName->setObjectName(QStringLiteral("chatName"));
    chatName->setTextFormat(Qt::PlainText);
    chatName->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    verticalLayout_3->addWidget(chatName);
    horizontalLayout->addLayout(verticalLayout_3);
}

FileItemWidget::FileItemWidget(FileItemPtr model, QWidget *parent)
    : QWidget(parent)
    , ui(new FileItemWidgetForm)
    , model(std::move(model))
{
    ui->setupUi(this);
    menu = new QMenu(this);
    updateData();

    connect(menu, &QMenu::triggered, this, &FileItemWidget::fileMenuItemClicked);
    // The parameter of the same name was moved from in the initializer list, so the member has to
    // be named through this.
    FileItemModel *record = this->model.data();
    // A double click and the menu both go to the record, whose sgStartDownload then turns the ring
    // on; the row does not change its own state first.
    connect(this, &FileItemWidget::itemDoubleClicked, record, &FileItemModel::startDownload);
    connect(record, &FileItemModel::sgStartDownload, this, &FileItemWidget::startDownload);
    connect(record, &FileItemModel::sgLoadProgress, this, &FileItemWidget::setLoadProgress);
    connect(record, &FileItemModel::sgDownoadFinish, this, &FileItemWidget::downoadFinish);
}

FileItemWidget::~FileItemWidget()
{
    // Only the plain struct goes here; the widgets it points to are children of the row and are
    // deleted by QWidget.
    delete ui;
}

const QString &FileItemWidget::listStyleSheet()
{
    static const QString text = [] {
        const QByteArray bytes =
            readFile(QStringLiteral(":/style/newStyle/qss/Forms/fileSystem/FileItemWidget.qss"));
        // The text ends at the first NUL byte, if there is one: "ab\0cd" gives "ab".
        const int end = bytes.indexOf('\0');
        return QString::fromLatin1(end < 0 ? bytes : bytes.left(end));
    }();
    return text;
}

QMenu *FileItemWidget::getMenu()
{
    // Clearing deletes the menu's former actions. The numbers set below, 0 for download and 1 for
    // delete, are what fileMenuItemClicked() reads back.
    menu->clear();
    if (!isDownloading)
        menu->addAction(tr("Скачать"))->setData(0);
    menu->addAction(tr("Удалить"))->setData(1);
    return menu;
}

void FileItemWidget::updateData()
{
    ui->fileName->setText(model->name);
    // Tool tips read anything that looks like markup: the name goes in escaped, as markup.
    ui->fileName->setToolTip(Qt::convertFromPlainText(model->name, Qt::WhiteSpaceNormal));
    setExtension(model->name);
    ui->size->setText(sizeText(model->size));
    ui->date->setText(model->time.isValid()
                          ? model->time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy h:mm"))
                          : QString());

    ContactList *contacts = ContactList::instance();
    const ZD_User *user = contacts->findUser(model->userId);
    const ZD_Chat *chat = model->isChat ? contacts->findChat(model->chatId) : nullptr;
    ui->userName->setText(user ? user->name() : QString());
    if (model->isChat) {
        ui->chatName->setText(tr("Чат: ") + (chat ? chat->name() : QString()));
        ui->chatName->setVisible(true);
        // An outgoing chat file shows the chat alone; in a dialog the user's name stays for both
        // directions and is hidden only for Favorites.
        if (model->type == Outgoings)
            ui->userName->hide();
    } else {
        ui->chatName->hide();
    }
    if (model->type == Favorites)
        ui->userName->hide();
    // A refresh during a download keeps its ring.
    if (!isDownloading)
        ui->load->hide();
}

void FileItemWidget::setExtension(const QString &fileName)
{
    if (!fileName.contains(QLatin1Char('.')))
        return;
    // "report.tar.gz" gives "gz". A name without a dot, or ending in one, leaves the icon's text
    // as it was.
    const QString last = fileName.split(QLatin1Char('.')).last();
    if (!last.isEmpty())
        ui->icon->setText(last);
}

void FileItemWidget::setLoadProgress(qlonglong progress)
{
    // A value outside the range is ignored, and the ring stays where it was.
    if (progress >= 0 && progress <= 100)
        ui->load->setValue(int(progress));
}

void FileItemWidget::downoadFinish()
{
    isDownloading = false;
    ui->load->hide();
    ui->icon->show();
}

void FileItemWidget::continueDownload()
{
    isDownloading = true;
    ui->icon->hide();
    // For a row that missed the earlier signals: it starts from the percent kept in the record,
    // where startDownload() starts from 0. The bounds keep the cast to int in range.
    ui->load->setValue(int(qBound<qint64>(0, model->progress, 100)));
    ui->load->show();
}

void FileItemWidget::startDownload()
{
    isDownloading = true;
    ui->icon->hide();
    ui->load->setValue(0);
    ui->load->show();
}

void FileItemWidget::fileMenuItemClicked(QAction *action)
{
    bool ok = false;
    // Read out now, because the action belongs to the menu and the next getMenu() deletes it,
    // perhaps before the queued call runs.
    const int choice = action->data().toInt(&ok);
    if (!ok || (choice != 0 && choice != 1))
        return;
    // Once the menu has returned: the entries ask questions, and a question's loop run inside
    // the menu's own signal could take the menu and this row along under it.
    QMetaObject::invokeMethod(
        this,
        [this, choice] {
            // The row is the context of this call, so if it is deleted first the call is dropped
            // and the model member is not touched.
            if (choice == 0)
                model->startDownload();
            else
                emit sgFileDelete(model);
        },
        Qt::QueuedConnection);
}

} // namespace FileSystem
