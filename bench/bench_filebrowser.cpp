// The file browser over 10,000 files: a list reply turned into rows, against a bare QListView
// over a model of the same 10,000 rows made from the same reply; and the slowest search
// keystroke of a typing cycle, relayout and repaint included, against a bare filter over the same
// rows repainting a bare list view.
#include "app/ServerParameters.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_User.h"
#include "files/FilesWidget.h"

#include "BareFilter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QStandardItemModel>

#include <benchmark/benchmark.h>

namespace {

constexpr int OwnId = 1;
// 10,000 unless a quick look asks for fewer.
const int FileCount = qEnvironmentVariableIsSet("KORVAIN_BENCH_FILES")
                          ? qEnvironmentVariableIntValue("KORVAIN_BENCH_FILES")
                          : 10000;
constexpr int Peers = 50;

QString fileName(int i)
{
    static const char *const kinds[] = {"pdf", "docx", "jpg", "txt", "xlsx"};
    return QStringLiteral("report-%1-%2.%3").arg(i % 97).arg(i).arg(QLatin1String(kinds[i % 5]));
}

QJsonObject fileList()
{
    QJsonArray files;
    for (int i = 1; i <= FileCount; ++i) {
        files.append(QJsonObject{{"file_id", i},
                                 {"name", fileName(i)},
                                 {"my", i % 2},
                                 {"account_id", OwnId},
                                 {"user_id", 100 + i % Peers},
                                 {"chat_id", 0},
                                 {"size", 1000 * i},
                                 {"time", 1700000000 + i},
                                 {"key_version", 1},
                                 {"file_key", QStringLiteral("key-%1").arg(i)}});
    }
    return QJsonObject{{"files", files}};
}

void addContacts()
{
    ServerParameters::instance()->setMyUserId(OwnId);
    for (int i = 0; i < Peers; ++i) {
        ContactList::instance()->addUser(new ZD_User(
            QJsonObject{{"id", 100 + i}, {"name", QStringLiteral("Contact %1").arg(i)}}));
    }
}

// What a user would otherwise get: the reply's records read into a standard model, one row per
// file named by its file name, the rest of the record in roles, shown by a bare QListView.
void BM_FileListBaseline(benchmark::State &state)
{
    const QJsonObject list = fileList();
    QListView view;
    view.resize(640, 600);
    view.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        auto *model = new QStandardItemModel(&view);
        const QJsonArray files = list.value(QLatin1String("files")).toArray();
        for (const QJsonValue &value : files) {
            const QJsonObject file = value.toObject();
            auto *item = new QStandardItem(file.value(QLatin1String("name")).toString());
            item->setData(file.value(QLatin1String("file_id")).toInt(), Qt::UserRole);
            item->setData(file.value(QLatin1String("user_id")).toInt(), Qt::UserRole + 1);
            item->setData(file.value(QLatin1String("size")).toDouble(), Qt::UserRole + 2);
            item->setData(file.value(QLatin1String("time")).toDouble(), Qt::UserRole + 3);
            item->setData(file.value(QLatin1String("file_key")).toString(), Qt::UserRole + 4);
            model->appendRow(item);
        }
        QItemSelectionModel *old = view.selectionModel();
        view.setModel(model);
        delete old;
        QCoreApplication::processEvents();
        // A fresh list each time, as the browser's.
        state.PauseTiming();
        old = view.selectionModel();
        view.setModel(nullptr);
        delete old;
        delete model;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}

void BM_FileBrowserSetData(benchmark::State &state)
{
    QJsonObject list = fileList();
    FileSystem::FilesWidget browser;
    browser.resize(640, 600);
    browser.show();
    browser.showListType(FileSystem::Incomings);
    for (auto _ : state) {
        // A fresh list each time: no record is kept from the one before.
        state.PauseTiming();
        browser.clear();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        browser.setData(&list);
        QCoreApplication::processEvents();
    }
}

// Typing a name and deleting it again, cycles timed by timeKeystrokes.
constexpr char SearchWord[] = "report-42-";

void BM_FileBrowserSearchKeystroke(benchmark::State &state)
{
    QJsonObject list = fileList();
    FileSystem::FilesWidget browser;
    browser.resize(640, 600);
    browser.show();
    browser.showListType(FileSystem::Incomings);
    browser.setData(&list);
    QCoreApplication::processEvents();
    timeKeystrokes(state, typingCycle(QLatin1String(SearchWord)), [&](const QString &text) {
        browser.ui->search->setText(text);
        QCoreApplication::processEvents(); // relayout
        browser.repaint();
    });
}

// The same cycle over the same rows in bare Qt: the received files whose name holds the text
// without case, in a proxy over a standard model of the reply's records, shown by a list view of
// the browser's size and repainted.
void BM_BareFileSearchKeystroke(benchmark::State &state)
{
    enum Role { Mine = Qt::UserRole };
    QStandardItemModel files;
    const QJsonArray records = fileList().value(QLatin1String("files")).toArray();
    for (const QJsonValue &value : records) {
        const QJsonObject file = value.toObject();
        auto *item = new QStandardItem(file.value(QLatin1String("name")).toString());
        item->setData(file.value(QLatin1String("my")).toInt(), Mine);
        files.appendRow(item);
    }
    BareFilter received([&files](int row, const QModelIndex &, const QString &text) {
        const QModelIndex index = files.index(row, 0);
        return index.data(Mine).toInt() == 0
            && index.data().toString().contains(text, Qt::CaseInsensitive);
    });
    received.setSourceModel(&files);
    QListView view;
    view.setModel(&received);
    view.resize(640, 600);
    view.show();
    QCoreApplication::processEvents();
    timeKeystrokes(state, typingCycle(QLatin1String(SearchWord)), [&](const QString &text) {
        received.setText(text);
        QCoreApplication::processEvents();
        view.repaint();
    });
}

} // namespace

BENCHMARK(BM_FileListBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FileBrowserSetData)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FileBrowserSearchKeystroke)->Unit(benchmark::kMillisecond)->UseManualTime()
    ->Iterations(1);
BENCHMARK(BM_BareFileSearchKeystroke)->Unit(benchmark::kMillisecond)->UseManualTime()
    ->Iterations(1);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    addContacts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
