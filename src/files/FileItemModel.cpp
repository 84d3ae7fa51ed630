/*
 * Turns one JSON record of the server into an object that file rows and the download manager
 * share. The constructor reads the fields and looks the owner up in the contact list;
 * requestOwner() and resolveOwner() deal with one that is not known yet. During a download the
 * object keeps the percent and passes start, progress and end on as signals.
 */
#include "files/FileItemModel.h"

#include "common/Helpers.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"

namespace FileSystem {

FileItemModel::FileItemModel(const QJsonObject &json, QObject *parent)
    : QObject(parent)
{
    readJson(json);
    progress = 0;
}

void FileItemModel::readJson(const QJsonObject &json)
{
    fileId = jsonToInt(json.value(QLatin1String("file_id")));
    name = json.value(QLatin1String("name")).toString();
    // Sizes past 2 GiB arrive as numbers too big for the shared 32-bit reader.
    size = qBound<qint64>(
        0, jsonToInteger<qint64>(json.value(QLatin1String("size")), Fraction::Refused).value_or(0),
        MostSize);

    // The server's numbers are not those of TypeFile: 0 becomes Incomings, which is 1, and 1
    // becomes Outgoings, which is 2.
    switch (jsonToInt(json.value(QLatin1String("my")))) {
    case 0: type = Incomings; break;
    case 1: type = Outgoings; break;
    default: type = Unlisted; break;
    }

    accountId = jsonToInt(json.value(QLatin1String("account_id")));
    userId = jsonToInt(json.value(QLatin1String("user_id")));
    chatId = jsonToInt(json.value(QLatin1String("chat_id")));
    isChat = chatId != 0;
    // A dialog with the account itself overrides whatever "my" said.
    if (!isChat && userId == accountId)
        type = Favorites;

    ContactList *contacts = ContactList::instance();
    owner = contacts->findUser(userId);
    if (isChat) {
        if (ZD_Chat *chat = contacts->findChat(chatId))
            owner = chat;
    }

    // A list holds thousands of records: their times stay in UTC until a row shows one.
    time = jsonToDateTime(json.value(QLatin1String("time")), Qt::UTC);
    fileKey = jsonToString(json.value(QLatin1String("file_key")));
    keyVersion = jsonToInt(json.value(QLatin1String("key_version")));
}

void FileItemModel::requestOwner()
{
    if (owner)
        return;
    if (isChat)
        type = Unlisted;
    else
        emit sgGetContact(userId, fileId);
}

bool FileItemModel::resolveOwner()
{
    ContactList *contacts = ContactList::instance();
    if (ZD_User *user = contacts->findUser(userId))
        owner = user;
    if (isChat) {
        if (ZD_Chat *chat = contacts->findChat(chatId)) {
            owner = chat;
            return true;
        }
    }
    return !owner.isNull();
}

void FileItemModel::startDownload()
{
    progress = 0;
    emit sgStartDownload(fileId);
}

void FileItemModel::setLoadProgress(qlonglong bytesDone, qlonglong bytesTotal)
{
    // Kept as well as sent, so that a row made in mid-download can pick it up in
    // continueDownload().
    progress = percentOf(bytesDone, bytesTotal);
    emit sgLoadProgress(progress);
}

void FileItemModel::downoadFinish()
{
    // Reached on failure too, so the signal says that the download ended, not that a file was
    // saved.
    progress = 0;
    emit sgDownoadFinish();
}

} // namespace FileSystem

namespace {
// Records travel in queued signals of the lists and the download manager.
void registerFileTypes()
{
    qRegisterMetaType<FileSystem::FileItemPtr>("FileSystem::FileItemPtr");
    qRegisterMetaType<FileSystem::TypeFile>("FileSystem::TypeFile");
}
} // namespace
// Runs while the program or library is being loaded, so the types are known before a queued signal
// can carry them.
Q_CONSTRUCTOR_FUNCTION(registerFileTypes)
