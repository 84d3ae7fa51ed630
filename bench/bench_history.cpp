// History: pages of message records turned into decrypted messages, against parsing the same
// page texts alone; the memory 10,000 messages take with and without a conversation picture;
// and filling chat models, against QStandardItemModels taking the same single-row inserts and
// removals at the same rows.
#include "app/ServerParameters.h"
#include "chat/ChatModel.h"
#include "chat/JsonAdapter.h"
#include "chat/UserSimpleMessage.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_User.h"
#include "platform/LocalZone.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QStandardItemModel>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <utility>

namespace {

const QByteArray Key("bench-key-of-the-history-pages!!");
const int PeerId = 5;
const int OwnId = 100;
const int Pages = 1000;

// Texts of a conversation, encrypted under Key by tests/chat/make_buffer.py (Python and the
// openssl command line).
const char *const Encrypted[10] = {
    "AADk1pdDqC1tYuncuNYyWRJL",                                             // Hi!
    "AAASrM+mCxAewzsv/zxnK2yp3KPyflnQ8qOddz5d+khw7TAYOhME48qgwg0Q6dhfYLI=", // Are we still on...
    "AABEjSGLdD0OGe7Uz5vRAmwNHeUYcl9S+MbqcdIOV23QA+cVRpLAuMPlSe8mPObG+bQ=", // Yes, room 4.12...
    "AAC8ZAUxUuMw0WjPQd+azLg3",                                             // ok
    "AAAvRVmidMnLqRpKCz57gIvFWrvh/EyGPaUcaY8ufMUDqJWNPE/X38ATssXvrwtuGYX4x9WqPfFY6ArfGZluS5F4p+yU"
    "uF7+6z2zq6oEEiesl5jOHlK2yAtnls9lw9iiba7q8Pm7iFPLfsbnEf/2vEL+", // The build is green...
    "AAAi6/csl3U1+e9l6QWK0K5JAge2U1fOkmyhh1DMJn/tz5VQbzmiQpSZLZ2cI2R9Mac1cFK6GEw4nlH0yyGDZliR",
    "AABstlJ89MD1F8gfvpn8Gf42/WZxdxbtdUtVQHBVkH2Oz90/6m4c32vWuaZoWwckwDg=", // Sent you the...
    "AABZbOJ4F/Or0c3WbbUYMriL",                                             // Thanks
    "AAA54Hz7Tq1cCdvYv/0439V96VXEb3OC8kgoAqJGAs3V+k6Xk0hOoN++kH7ljS3q4ldXotUhQg+RWeO+IOq1rfuFTxFA"
    "gdkA1QPkffwx8ZvHLXl1OP8hnsjyKfJIx8LeJeaWSlS5TWekDeBWjhfIdi3k", // Could you also check...
    "AACIjeNzF94qIpfE08ua38kt",                                     // On it.
};

// 1,000 pages of ten text records, newest first as the server pages them, both sides talking.
const QVector<QByteArray> &pageTexts()
{
    static const QVector<QByteArray> texts = [] {
        QVector<QByteArray> list;
        const QDateTime start(QDate(2024, 3, 10), QTime(12, 0));
        int id = Pages * 10;
        for (int page = 0; page < Pages; ++page) {
            QJsonArray records;
            for (int i = 0; i < 10; ++i, --id) {
                records << QJsonObject{
                    {"msg_id", id},
                    {"type", "msg"},
                    {"receivedtime",
                     start.addSecs(qint64(id) * 97).toString("yyyy-MM-dd HH:mm:ss")},
                    {"from", id % 3 ? PeerId : OwnId},
                    {"to", id % 3 ? OwnId : PeerId},
                    {"key_version", 2},
                    {"msg", Encrypted[id % 10]},
                    {"readed", 1}};
            }
            list << QJsonDocument(records).toJson(QJsonDocument::Compact);
        }
        return list;
    }();
    return texts;
}

// The dialog's other side, from a contact list that holds both sides.
ZD_User *peer(bool withPicture)
{
    static ZD_User *const user = [] {
        ServerParameters::instance()->setMyUserId(OwnId);
        ContactList *list = ContactList::instance();
        list->loadContactList(QJsonDocument::fromJson(R"({"users": [
            {"id": 100, "name": "Me", "login": "me", "auth": "authed"},
            {"id": 5, "name": "Anna", "login": "anna", "auth": "authed"}]})")
                                  .object());
        ZD_User *found = list->findUser(PeerId);
        found->setKey(2, {QDateTime::currentDateTime(), true, Key});
        return found;
    }();
    user->setIconData(QByteArray());
    if (withPicture) {
        // A photo-like 256x256 picture, kept as the contact store keeps pictures: a data URL.
        QImage image(256, 256, QImage::Format_RGB32);
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x)
                image.setPixel(x, y, qRgb(x, y, (x * y) % 256));
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        user->setIconData("data:image/png;base64," + png.toBase64());
    }
    return user;
}

qint64 residentBytes()
{
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().split(' ').value(1).toLongLong() * 4096;
}

void BM_HistoryJsonParse(benchmark::State &state)
{
    const QVector<QByteArray> &texts = pageTexts();
    for (auto _ : state) {
        for (const QByteArray &text : texts) {
            QJsonDocument doc = QJsonDocument::fromJson(text);
            benchmark::DoNotOptimize(doc);
        }
    }
    state.SetItemsProcessed(state.iterations() * Pages * 10);
}

// Parsed, read and decrypted, then freed as a model would free them. Each record's local time
// costs one look into the C library's zone data; the program reads the zone once (TZ is set at
// start-up when unset), and so does this benchmark.
void BM_HistoryAdapterPages(benchmark::State &state)
{
    const QVector<QByteArray> &texts = pageTexts();
    JsonAdapter adapter(peer(false), false, nullptr);
    for (auto _ : state) {
        for (const QByteArray &text : texts) {
            const QVector<BaseMessage *> messages =
                adapter.getMessages(QJsonDocument::fromJson(text).array(), false);
            if (messages.size() != 10) {
                state.SkipWithError("a page lost messages");
                return;
            }
            qDeleteAll(messages);
        }
        adapter.resetOldestMessageId();
    }
    state.SetItemsProcessed(state.iterations() * Pages * 10);
}

// The resident memory 10,000 messages of a conversation take, with a 256x256 picture (1) and
// without (0): the growth of the process from before the messages to after them, the picture
// decoded once for all of them. The figure is given as the manual time, one second per MiB, so
// that ratios.py compares the two like times; the whole process after them is a counter.
void BM_HistoryMemory(benchmark::State &state)
{
    QVector<QJsonArray> pages;
    for (const QByteArray &text : pageTexts())
        pages << QJsonDocument::fromJson(text).array();
    ZD_User *conversation = peer(state.range(0) != 0);
    double resident = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const qint64 before = residentBytes();
        JsonAdapter adapter(conversation, false, nullptr);
        QVector<BaseMessage *> kept;
        kept.reserve(Pages * 10);
        for (const QJsonArray &page : qAsConst(pages))
            kept += adapter.getMessages(page, false);
        const qint64 after = residentBytes();
        state.SetIterationTime(double(after - before) / 1048576.0);
        resident = double(after) / 1048576.0;
        qDeleteAll(kept);
    }
    state.counters["resident_mib"] = resident;
}

// Alternating senders, a new day every 50 messages: every message is a row of its own.
QVector<BaseMessage *> liveMessages(int count, int firstId)
{
    QVector<BaseMessage *> list;
    const QDateTime start(QDate(2024, 3, 10), QTime(8, 0));
    const QString text = QStringLiteral("a message of an ordinary length");
    for (int i = 0; i < count; ++i) {
        const int id = firstId + i;
        list << new UserSimpleMessage(id, start.addSecs(qint64(i) * 1728), false, 1,
                                      i % 2 ? PeerId : OwnId, "Anna", text, QPixmap());
    }
    return list;
}

// The rows the chat models insert and remove, in order, as their signals report them: the
// baseline makes the same changes at the same rows.
struct ModelWork {
    struct Change {
        int row;
        bool insert;
    };
    QVector<Change> bottom; // the model of new messages
    QVector<Change> top;    // the model paged into from the top
};

// 10,000 new messages into one fresh model, 1,000 pages of ten older ones into another.
ModelWork fillModels(const QVector<BaseMessage *> &live, const QVector<BaseMessage *> &older,
                     bool record)
{
    ModelWork work;
    const auto track = [record](ChatModel &model, QVector<ModelWork::Change> &changes) {
        if (!record)
            return;
        QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                         [&changes](const QModelIndex &, int first, int last) {
                             for (int row = first; row <= last; ++row)
                                 changes.append({row, true});
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
                         [&changes](const QModelIndex &, int first, int last) {
                             for (int row = last; row >= first; --row)
                                 changes.append({row, false});
                         });
    };
    {
        ChatModel model(0);
        track(model, work.bottom);
        for (BaseMessage *message : live)
            model.addMessage(message);
    }
    {
        ChatModel model(0);
        track(model, work.top);
        for (int page = Pages - 1; page >= 0; --page) {
            model.checkAndSetReadyToLoad();
            model.loadMoreMessages(older.mid(page * 10, 10));
        }
    }
    return work;
}

const ModelWork &modelWork()
{
    static const ModelWork work =
        fillModels(liveMessages(10000, 100000), liveMessages(Pages * 10, 0), true);
    return work;
}

// The messages are made outside the timing, as the baseline's items are: the figure is the
// models' own work (and freeing what they hold).
void BM_ChatModelFill(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QVector<BaseMessage *> live = liveMessages(10000, 100000);
        const QVector<BaseMessage *> older = liveMessages(Pages * 10, 0);
        state.ResumeTiming();
        fillModels(live, older, false);
    }
    state.SetItemsProcessed(state.iterations() * (10000 + Pages * 10));
}

// The same single-row inserts and removals as the chat models make, at the same rows, into two
// QStandardItemModels, each insert with an item made for it.
void BM_StandardModelFill(benchmark::State &state)
{
    const ModelWork &work = modelWork();
    const QString text = QStringLiteral("a message of an ordinary length");
    const auto inserts = [](const QVector<ModelWork::Change> &changes) {
        return int(std::count_if(changes.begin(), changes.end(),
                                 [](const ModelWork::Change &c) { return c.insert; }));
    };
    for (auto _ : state) {
        state.PauseTiming();
        QVector<QStandardItem *> bottomItems;
        QVector<QStandardItem *> topItems;
        for (int i = inserts(work.bottom); i > 0; --i)
            bottomItems << new QStandardItem(text);
        for (int i = inserts(work.top); i > 0; --i)
            topItems << new QStandardItem(text);
        state.ResumeTiming();
        for (const auto &[changes, items] :
             {std::make_pair(&work.bottom, &bottomItems), std::make_pair(&work.top, &topItems)}) {
            QStandardItemModel model;
            int next = 0;
            for (const ModelWork::Change &change : *changes) {
                if (change.insert)
                    model.insertRow(change.row, items->at(next++));
                else
                    model.removeRow(change.row);
            }
            benchmark::DoNotOptimize(model.rowCount());
        }
    }
    state.SetItemsProcessed(state.iterations() * (10000 + Pages * 10));
}

} // namespace

BENCHMARK(BM_HistoryJsonParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryAdapterPages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryMemory)->Arg(0)->Arg(1)->UseManualTime()->Iterations(2);
BENCHMARK(BM_ChatModelFill)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StandardModelFill)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program's start-up does.
    LocalZone::readOnce();
    // Messages hold pixmaps, which need the GUI application.
    QApplication app(argc, argv);
    // The model's info lines (one per operation) would only measure the terminal.
    QLoggingCategory::setFilterRules(QStringLiteral("korvain.messages.chatModel.info=false"));
    pageTexts();
    modelWork();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
