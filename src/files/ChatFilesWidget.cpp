/*
 * Builds and runs the page that lists the files of one chat or dialog, with a search form above
 * the list. A search goes out through WSClient; setData turns the reply into records kept by file
 * id in models, and updateView picks those that can be shown into listed, whose indices the list
 * items carry. Row widgets come later, in makeRowsInView, as scrolling, resizing or showing brings
 * items into view. Replies arrive on signals other pages hear too, so searchesPending and
 * deletesPending tell which to take. Downloads, contact lookups and row handling are passed on to
 * core.
 */
#include "files/ChatFilesWidget.h"

#include "common/Helpers.h"
#include "core/web/WSClient.h"
#include "files/DownloadManager.h"
#include "files/FileItemWidget.h"
#include "files/Logging.h"
#include "ui/widgets/ModalHooks.h"
#include "ui/widgets/UnsentNotice.h"
#include "ui/widgets/ZDListWidget.h"

#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

using FileSystem::DownloadManager;
using FileSystem::FileItemPtr;
using FileSystem::FileItemWidget;

namespace {

// The list's item data: the index of the file among the listed ones.
constexpr int EntryRole = Qt::UserRole + 1;

// The source text is both the lookup key and what appears when no translation is found, so
// rewording it at a call detaches it from its translation.
QString formTr(const char *text)
{
    return QCoreApplication::translate("ChatFilesWidget", text);
}

// Returns an item without an owner: the layout it is added to takes it over, so each place needs a
// call of its own.
QSpacerItem *spacer()
{
    return new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
}

// The minimum width lines up the fields of the filter rows as long as no caption needs more than
// 100. The name must stay ASCII, while the text may be Russian, since translate() reads it as
// UTF-8.
QLabel *fieldLabel(QWidget *page, const char *name, const char *text)
{
    auto *label = new QLabel(formTr(text), page);
    label->setObjectName(QLatin1String(name));
    label->setMinimumWidth(100);
    label->setAlignment(Qt::AlignCenter);
    label->setMargin(5);
    return label;
}

QLabel *unitLabel(QWidget *page, const char *name, const char *text)
{
    auto *label = new QLabel(formTr(text), page);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignCenter);
    label->setMargin(5);
    return label;
}

// The parent layout owns the new row and puts it below what was added before, so the order of
// calls in setupUi is the order on screen.
QHBoxLayout *fieldRow(QVBoxLayout *parent, const char *name)
{
    auto *row = new QHBoxLayout();
    row->setObjectName(QLatin1String(name));
    parent->addLayout(row);
    return row;
}

} // namespace

void ChatFilesWidgetForm::setupUi(QWidget *page)
{
    if (page->objectName().isEmpty())
        page->setObjectName(QStringLiteral("ChatFilesWidget"));
    page->resize(641, 400);
    page->setWindowTitle(formTr("Form"));
    verticalLayout = new QVBoxLayout(page);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    QHBoxLayout *top = fieldRow(verticalLayout, "horizontalLayout_2");
    top->addItem(spacer());
    header = new QLabel(formTr("Файлы чата"), page);
    header->setObjectName(QStringLiteral("header"));
    header->setAlignment(Qt::AlignCenter);
    top->addWidget(header);
    top->addItem(spacer());
    goToChat = new QPushButton(formTr("К чату"), page);
    goToChat->setObjectName(QStringLiteral("goToChat"));
    goToChat->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    goToChat->setFlat(true);
    goToChat->setAutoDefault(false);
    goToChat->setDefault(false);
    top->addWidget(goToChat);

    subWgt = new QWidget(page);
    subWgt->setObjectName(QStringLiteral("subWgt"));
    subWgt->setMinimumSize(0, 0);
    subWgt->setMaximumHeight(60);
    auto *searchRow = new QHBoxLayout(subWgt);
    searchRow->setObjectName(QStringLiteral("horizontalLayout"));
    searchRow->setContentsMargins(20, 0, 0, 0);
    search = new QLineEdit(subWgt);
    search->setObjectName(QStringLiteral("search"));
    search->setPlaceholderText(formTr("Имя файла..."));
    searchRow->addWidget(search);
    searchRow->addItem(spacer());
    verticalLayout->addWidget(subWgt);

    QHBoxLayout *types = fieldRow(verticalLayout, "horizontalLayout_4");
    types->addWidget(fieldLabel(page, "header_3", "Тип файла"));
    fileTypeLineEdit = new QLineEdit(page);
    fileTypeLineEdit->setObjectName(QStringLiteral("fileTypeLineEdit"));
    fileTypeLineEdit->setMinimumWidth(280);
    fileTypeLineEdit->setPlaceholderText(formTr("Через пробел"));
    types->addWidget(fileTypeLineEdit);
    types->addItem(spacer());

    QHBoxLayout *from = fieldRow(verticalLayout, "horizontalLayout_5");
    from->addWidget(fieldLabel(page, "header_4", "Дата с"));
    dateTimeEditFrom = new QDateTimeEdit(page);
    dateTimeEditFrom->setObjectName(QStringLiteral("dateTimeEditFrom"));
    dateTimeEditFrom->setMinimumWidth(280);
    // Digits only: month names would follow the system's locale, not the interface language.
    dateTimeEditFrom->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
    from->addWidget(dateTimeEditFrom);
    from->addItem(spacer());

    QHBoxLayout *to = fieldRow(verticalLayout, "horizontalLayout_6");
    to->addWidget(fieldLabel(page, "header_5", "Дата по"));
    dateTimeEditTo = new QDateTimeEdit(page);
    dateTimeEditTo->setObjectName(QStringLiteral("dateTimeEditTo"));
    dateTimeEditTo->setMinimumWidth(280);
    dateTimeEditTo->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm"));
    to->addWidget(dateTimeEditTo);
    to->addItem(spacer());

    QHBoxLayout *sizes = fieldRow(verticalLayout, "horizontalLayout_7");
    sizes->addWidget(fieldLabel(page, "header_6", "Размер"));
    sizes->addWidget(unitLabel(page, "header_11", "от"));
    sizeFrom = new QDoubleSpinBox(page);
    sizeFrom->setObjectName(QStringLiteral("sizeFrom"));
    sizes->addWidget(sizeFrom);
    sizes->addWidget(unitLabel(page, "header_10", "Мб"));
    sizes->addWidget(unitLabel(page, "header_9", "до"));
    sizeTo = new QDoubleSpinBox(page);
    sizeTo->setObjectName(QStringLiteral("sizeTo"));
    // The maximum has to be raised before the value is set: a QDoubleSpinBox stops at 99.99 by
    // default and would cut 500 down to that.
    sizeTo->setMaximum(999.99);
    sizeTo->setValue(500);
    sizes->addWidget(sizeTo);
    sizes->addWidget(unitLabel(page, "header_8", "Мб"));
    sizes->addItem(spacer());

    subWgt_2 = new QWidget(page);
    subWgt_2->setObjectName(QStringLiteral("subWgt_2"));
    subWgt_2->setMaximumHeight(60);
    auto *buttonRow = new QHBoxLayout(subWgt_2);
    buttonRow->setObjectName(QStringLiteral("horizontalLayout_8"));
    buttonRow->setContentsMargins(20, 0, 0, 0);
    buttonRow->addItem(spacer());
    pushButton = new QPushButton(formTr("Искать"), subWgt_2);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    buttonRow->addWidget(pushButton);
    verticalLayout->addWidget(subWgt_2);

    files = new ZDListWidget(page);
    files->setObjectName(QStringLiteral("files"));
    files->setFrameShape(QFrame::NoFrame);
    files->setFrameShadow(QFrame::Sunken);
    verticalLayout->addWidget(files);
}

ChatFilesWidget::ChatFilesWidget(int id, int kind, QWidget *parent)
    : QWidget(parent)
    , ui(new ChatFilesWidgetForm)
    , id(id)
    , kind(kind)
    , downloadManager(new DownloadManager)
    , core(this, staticMetaObject.className(), downloadManager, models, pendingContacts)
{
    ui->setupUi(this);
    // The list exists only after setupUi, so core cannot get it in the initializer list.
    core.attach(ui->files);
    // Every row has the same height: the list lays hundreds of items out without asking each.
    ui->files->setUniformItemSizes(true);
    // The viewport is watched, not the list, because it is the area the rows are seen in.
    // Scrolling sends it no resize, hence the separate connection to the scroll bar.
    ui->files->viewport()->installEventFilter(this);
    connect(ui->files->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &ChatFilesWidget::makeRowsInView);

    WSClient *server = WSClient::instance();
    connect(ui->goToChat, &QPushButton::clicked, this, &ChatFilesWidget::clickBack);
    connect(ui->goToChat, &QPushButton::clicked, this, &ChatFilesWidget::clearFilter);
    // Replies point at the dispatcher's local object: taken while it lives.
    connect(server, &WSClient::chat_files_found, this, &ChatFilesWidget::setData,
            Qt::DirectConnection);
    connect(downloadManager, &DownloadManager::sgOpenFile, this, &ChatFilesWidget::openFile);
    connect(ui->files, &QListWidget::itemDoubleClicked, this, &ChatFilesWidget::onDoubleClicked);
    connect(ui->files, &ZDListWidget::sgItemContextMenu, this, &ChatFilesWidget::itemContextMenu);
    connect(server, &WSClient::getContactResult, this, &ChatFilesWidget::setContactData,
            Qt::DirectConnection);
    connect(server, &WSClient::deleteFileResult, this, &ChatFilesWidget::deleteFile,
            Qt::DirectConnection);
    connect(ui->pushButton, &QPushButton::pressed, this, &ChatFilesWidget::applyFilter);
    clearFilter();
}

ChatFilesWidget::~ChatFilesWidget()
{
    pendingContacts.clear();
    // Later: the page may go from inside the manager's own signal (the question whether to
    // open a file it saved).
    downloadManager->deleteLater();
    // The list outlives the members: nothing of it may call back once they are gone.
    ui->files->viewport()->removeEventFilter(this);
    disconnect(ui->files->verticalScrollBar(), nullptr, this, nullptr);
    ui->files->clear();
    // Last, because the lines above reach the list through ui. The widgets themselves are the
    // page's children and go in the QWidget destructor.
    delete ui;
}

void ChatFilesWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    core.focusSoon(ui->search);
    search(QJsonObject());
}

void ChatFilesWidget::search(const QJsonObject &filter)
{
    // Counted only when it goes out: a search that never does would make the page take the
    // answer to another page's.
    if (!UnsentNotice::canSend())
        return;
    // Raised before the request is sent, so the count is right whenever the reply comes. Several
    // searches may be under way: showing the page and then pressing the button before a reply
    // gives 2, and two replies are accepted.
    ++searchesPending;
    if (kind != 0)
        WSClient::instance()->getFilesFromChat(id, filter);
    else
        WSClient::instance()->getFilesFromDialog(id, filter);
}

void ChatFilesWidget::clearFilter()
{
    ui->search->clear();
    ui->dateTimeEditTo->setDateTime(QDateTime::currentDateTime());
}

void ChatFilesWidget::applyFilter()
{
    QJsonObject filter;
    if (!ui->search->text().isEmpty())
        filter.insert(QStringLiteral("name"), ui->search->text());
    if (!ui->fileTypeLineEdit->text().isEmpty()) {
        filter.insert(QStringLiteral("type"),
                      QJsonArray::fromStringList(ui->fileTypeLineEdit->text().split(
                          QLatin1Char(' '), Qt::KeepEmptyParts)));
    }
    // A range that ends before it starts is corrected in the form itself, so the user sees what is
    // searched: 10.05 12:00 to 01.05 12:00 becomes 10.05 12:00 to 11.05 12:00.
    if (ui->dateTimeEditTo->dateTime() < ui->dateTimeEditFrom->dateTime())
        ui->dateTimeEditTo->setDateTime(ui->dateTimeEditFrom->dateTime().addDays(1));
    filter.insert(QStringLiteral("date_from"), ui->dateTimeEditFrom->dateTime().toSecsSinceEpoch());
    filter.insert(QStringLiteral("date_to"), ui->dateTimeEditTo->dateTime().toSecsSinceEpoch());
    // The fields hold megabytes and the filter carries bytes: 1.5 becomes 1572864, and the initial
    // upper limit of 500 becomes 524288000.
    filter.insert(QStringLiteral("min_size"), ui->sizeFrom->value() * 1024 * 1024);
    filter.insert(QStringLiteral("max_size"), ui->sizeTo->value() * 1024 * 1024);
    search(filter);
}

void ChatFilesWidget::setData(QJsonObject *json)
{
    if (!json || searchesPending == 0)
        return;
    // A reply settles a search even when it has no payload; otherwise the count would stay one too
    // high and another page's reply would be taken later. Without a payload the list stays as it
    // was, whereas an empty payload array empties it.
    --searchesPending;
    qCInfo(lcChatFilesWidget) << "void ChatFilesWidget::setData(QJsonObject*)";
    if (!json->contains(QLatin1String("payload")))
        return;

    ui->files->clear();
    QMap<int, FileItemPtr> found;
    const QJsonArray payload = json->value(QLatin1String("payload")).toArray();
    for (const QJsonValue &value : payload) {
        const QJsonObject file = value.toObject();
        QJsonObject record{
            {"name", file.value(QLatin1String("name"))},
            {"file_id", file.value(QLatin1String("id"))},
            {"key_version", file.value(QLatin1String("key_version"))},
            {"account_id", file.value(QLatin1String("sender_id"))},
            {"size", file.value(QLatin1String("size"))},
            {"file_key", file.value(QLatin1String("url_key"))},
        };
        record.insert(kind == 1 ? QStringLiteral("chat_id") : QStringLiteral("user_id"), id);
        const int fileId = jsonToInt(record.value(QLatin1String("file_id")));
        // A record already known is moved over instead of rebuilt, so it keeps its state. What is
        // left in models after the loop was not found this time and is dropped by the assignment.
        // With 4 and 7 in models and a reply of 7 and 9, 7 is kept, 9 is created and 4 goes.
        FileItemPtr model = models.take(fileId);
        if (!model)
            model = createNewModel(record);
        found.insert(fileId, model);
    }
    models = found;
    updateView();
}

FileItemPtr ChatFilesWidget::createNewModel(const QJsonObject &json)
{
    qCInfo(lcChatFilesWidget)
        << "FileSystem::FileItemPtr ChatFilesWidget::createNewModel(const QJsonObject&)";
    return core.newRecord(json, this, &ChatFilesWidget::getFilePath,
                          &ChatFilesWidget::tryGetContact);
}

// Only records whose owner is known and holds a valid key for their keyVersion are listed; the
// others stay in models and can appear in a later call. With ids 3, 7 and 9, where 7 has no such
// key, listed holds 9 and 3, and their items carry 0 and 1.
void ChatFilesWidget::updateView()
{
    qCInfo(lcChatFilesWidget) << "void ChatFilesWidget::updateView()";
    ui->files->clear();
    listed.clear();
    // Highest id first.
    for (auto it = models.cend(); it != models.cbegin();) {
        // cend() is past the last entry, so the iterator steps back before it is read.
        const FileItemPtr &model = *--it;
        if (model->owner && model->owner->keys().value(model->keyVersion).valid)
            listed << model;
    }
    if (listed.isEmpty())
        return;
    const QSize rowSize = core.rowSize();
    // One call makes all the blank items, so the view handles a single insertion and not one per
    // file. They get just an index and a size here; the widgets are left to makeRowsInView.
    ui->files->model()->insertRows(0, listed.size());
    for (int i = 0; i < listed.size(); ++i) {
        QListWidgetItem *item = ui->files->item(i);
        item->setData(EntryRole, i);
        item->setSizeHint(rowSize);
    }
    makeRowsInView();
}

// Gives null for a missing item, an item without an index, an index outside listed, or a file
// whose entry deleteFile has emptied, so callers have to expect it.
FileItemPtr ChatFilesWidget::recordOf(QListWidgetItem *item) const
{
    if (!item)
        return {};
    bool ok = false;
    const int index = item->data(EntryRole).toInt(&ok);
    return ok && index >= 0 && index < listed.size() ? listed.at(index) : FileItemPtr();
}

FileItemWidget *ChatFilesWidget::ensureRow(QListWidgetItem *item)
{
    return core.ensureRow(item, recordOf(item),
                          [this](const FileItemPtr &record) { return createNewItemWgt(record); });
}

void ChatFilesWidget::makeRowsInView()
{
    core.makeRowsInView([this](QListWidgetItem *item) { return ensureRow(item); });
}

// The event is not swallowed: the base class's result is returned, and the viewport still handles
// its own resize or show.
bool ChatFilesWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->files->viewport() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        makeRowsInView();
    return QWidget::eventFilter(watched, event);
}

FileItemWidget *ChatFilesWidget::createNewItemWgt(FileItemPtr model)
{
    qCInfo(lcChatFilesWidget)
        << "FileSystem::FileItemWidget* ChatFilesWidget::createNewItemWgt(FileSystem::FileItemPtr)";
    return core.newRow(model, this, &ChatFilesWidget::tryDeteleFile);
}

void ChatFilesWidget::onDoubleClicked(QListWidgetItem *item)
{
    if (const FileItemPtr record = recordOf(item))
        getFilePath(record->fileId);
}

// Reached from a double click and as the callback createNewModel gives to core. An id no longer in
// models yields a null record.
void ChatFilesWidget::getFilePath(int fileId)
{
    core.download(models.value(fileId), tr("Сохранить"));
}

void ChatFilesWidget::openFile(QString filePath)
{
    core.offerToOpen(filePath, tr("Нет"), tr("Да"));
}

// The menu comes from the row widget, so the row is made sure of first; without one no menu opens.
void ChatFilesWidget::itemContextMenu(QListWidgetItem *item, QPoint pos)
{
    if (FileItemWidget *row = ensureRow(item))
        ModalHooks::exec(*row->getMenu(), pos);
}

// The id inside the lambda is the one core hands in, not the page's own id.
void ChatFilesWidget::tryGetContact(int contactID, int fileID)
{
    core.awaitContact(contactID, fileID,
                      [](int id) { WSClient::instance()->getContactFromServer(id); });
}

void ChatFilesWidget::setContactData(QJsonObject *json)
{
    qCInfo(lcChatFilesWidget) << "void ChatFilesWidget::setContactData(QJsonObject*)";
    if (core.contactArrived(json))
        ui->files->scrollToTop();
}

// Nothing leaves the list yet: that waits for the reply in deleteFile. The id is noted before the
// request is sent, so the reply finds it there.
void ChatFilesWidget::tryDeteleFile(FileItemPtr model)
{
    if (core.confirmDelete(model)) {
        deletesPending << model->fileId;
        WSClient::instance()->deleteFileFromServer(model->fileId);
    }
}

void ChatFilesWidget::deleteFile(QJsonObject *json)
{
    if (!json || deletesPending.isEmpty())
        return;
    const QJsonValue idValue = json->value(QLatin1String("file_id"));
    const int fileId = jsonToInt(idValue);
    // A reply naming a file this page did not ask to delete is another page's.
    if (!idValue.isUndefined() && !deletesPending.contains(fileId))
        return;
    // A reply without a file_id cannot be matched by id, so it is counted against the oldest
    // request. Either way the request is crossed off before core looks at the reply, and one that
    // core turns down leaves no stale entry.
    if (idValue.isUndefined())
        deletesPending.removeFirst();
    else
        deletesPending.removeOne(fileId);

    if (!core.deleted(*json))
        return;
    for (int i = 0; i < ui->files->count(); ++i) {
        QListWidgetItem *item = ui->files->item(i);
        const FileItemPtr record = recordOf(item);
        if (record && record->fileId == fileId) {
            // The item is hidden and its entry emptied, but neither is taken out: the items below
            // hold indices into listed, and a removal there would shift them. If entry 1 of three
            // goes, the last item still carries 2 and still finds its own record.
            item->setHidden(true);
            ui->files->removeItemWidget(item);
            listed[item->data(EntryRole).toInt()].reset();
            break;
        }
    }
    models.remove(fileId);
    // Hiding an item moves those below it up, so some without a row widget may have come into
    // view.
    makeRowsInView();
}
