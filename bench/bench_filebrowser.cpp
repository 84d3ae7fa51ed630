// The file browser over 10,000 files: a list reply turned into rows, against a QListWidget
// given the same number of plain row widgets with the same labels; and one search keystroke,
// relayout and repaint included, as an absolute time.
#include "app/ServerParameters.h"
#include "common/Helpers.h"
#include "contacts/ContactList.h"
#include "contacts/ZD_User.h"
#include "files/FilesWidget.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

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

// What a row shows, as plain labels.
QWidget *plainRow(int i)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    auto *icon = new QLabel(fileName(i).section('.', -1));
    icon->setFixedSize(48, 48);
    layout->addWidget(icon);
    auto *column = new QVBoxLayout();
    column->addWidget(new QLabel(fileName(i)));
    auto *line = new QHBoxLayout();
    line->addWidget(new QLabel(QDateTime::fromSecsSinceEpoch(1700000000 + i)
                                   .toString(QStringLiteral("dd.MM.yyyy h:mm"))));
    line->addWidget(new QLabel(fileSizeText(1000 * i)));
    column->addLayout(line);
    layout->addLayout(column);
    layout->addWidget(new QLabel(QStringLiteral("Contact %1").arg(i % Peers)));
    return row;
}

void BM_FileListBaseline(benchmark::State &state)
{
    QListWidget list;
    list.resize(640, 600);
    list.show();
    for (auto _ : state) {
        list.clear();
        // Rows before their widgets: a row added to a shown list relayouts the widgets already
        // placed, so adding both together is quadratic.
        QList<QWidget *> rows;
        for (int i = 1; i <= FileCount; ++i) {
            QWidget *row = plainRow(i);
            auto *item = new QListWidgetItem(&list);
            item->setSizeHint(row->sizeHint());
            rows << row;
        }
        for (int i = 0; i < FileCount; ++i)
            list.setItemWidget(list.item(i), rows.at(i));
        QCoreApplication::processEvents();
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

// Typing a name and deleting it again, one keystroke per iteration.
constexpr char SearchWord[] = "report-42-";
constexpr int KeystrokesPerCycle = 2 * (int(sizeof(SearchWord)) - 1) - 1;

void BM_FileBrowserSearchKeystroke(benchmark::State &state)
{
    QJsonObject list = fileList();
    FileSystem::FilesWidget browser;
    browser.resize(640, 600);
    browser.show();
    browser.showListType(FileSystem::Incomings);
    browser.setData(&list);
    QCoreApplication::processEvents();
    const QString word = QLatin1String(SearchWord);
    QStringList typed;
    for (int i = 1; i <= word.size(); ++i)
        typed << word.left(i);
    for (int i = word.size() - 1; i >= 1; --i)
        typed << word.left(i);
    int key = 0;
    for (auto _ : state) {
        browser.ui->search->setText(typed.at(key));
        key = (key + 1) % typed.size();
        QCoreApplication::processEvents(); // relayout
        browser.repaint();
    }
}

} // namespace

BENCHMARK(BM_FileListBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FileBrowserSetData)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FileBrowserSearchKeystroke)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(KeystrokesPerCycle);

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
