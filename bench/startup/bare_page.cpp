// Baseline of the log-in benchmark: the least an application page of the client's kind costs once
// its contact list is in hand. Started with the same fixture the development server serves, it
// shows a window at once with a QML view in it, as the client shows its log-in page with QML
// fields; a second later it takes the list's text as the reply (the probe's "begin"), parses it,
// fills a standard model with a row per contact and chat and shows a page of a header, a search
// field, a QListView over the rows and a QML bar of six entries. The client's probe watches it the same
// way: the page whole on the screen, the GUI thread's stalls, then nothing more (idle).
//
// Usage: startup_bare_page FIXTURE.json  (KORVAIN_BENCH_PROBE_FILE names the probe's file)
#include "app/PageProbe.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QQuickItem>
#include <QQuickWidget>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

namespace {

struct BarePage {
    QStackedWidget window;
    QLabel *header = nullptr;
    QLineEdit *search = nullptr;
    QListView *list = nullptr;
    QQuickWidget *bar = nullptr;
    QStandardItemModel rows;

    PageProbe::Page probed()
    {
        PageProbe::Page page;
        page.parts = [this]() -> QList<QWidget *> {
            if (!list)
                return {};
            return {list->viewport(), search, bar};
        };
        page.ready = [this](QWidget *part) {
            if (part == list->viewport())
                return rows.rowCount() > 0;
            return part != bar || PageProbe::quickViewWhole(bar);
        };
        return page;
    }

    // The reply's work: the text parsed, the rows made, the page shown in the window.
    void build(const QByteArray &text)
    {
        const QJsonArray accounts =
            QJsonDocument::fromJson(text).object().value("accounts").toArray();
        QHash<int, QString> names;
        QJsonObject own;
        for (const QJsonValue &a : accounts) {
            const QJsonObject account = a.toObject();
            names.insert(account.value("id").toInt(), account.value("name").toString());
            if (account.contains("contacts"))
                own = account;
        }
        for (const QJsonValue &c : own.value("contacts").toArray()) {
            const QJsonObject contact = c.toObject();
            auto *item = new QStandardItem(names.value(contact.value("id").toInt()));
            item->setData(contact.value("email").toString(), Qt::ToolTipRole);
            rows.appendRow(item);
        }
        for (const QJsonValue &c : own.value("chats").toArray())
            rows.appendRow(new QStandardItem(c.toObject().value("name").toString()));

        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        header = new QLabel(own.value("name").toString());
        search = new QLineEdit;
        search->setPlaceholderText(QStringLiteral("Search"));
        list = new QListView;
        list->setUniformItemSizes(true);
        list->setModel(&rows);
        bar = new QQuickWidget;
        bar->setResizeMode(QQuickWidget::SizeRootObjectToView);
        bar->setMinimumHeight(65);
        bar->setSource(QUrl(QStringLiteral("qrc:/startup/bare_bar.qml")));
        column->addWidget(header);
        column->addWidget(search);
        column->addWidget(list, 1);
        column->addWidget(bar);
        window.addWidget(page);
        window.setCurrentWidget(page);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FIXTURE.json\n", argv[0]);
        return 2;
    }
    QFile fixture(QString::fromLocal8Bit(argv[1]));
    if (!fixture.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
        return 1;
    }
    const QByteArray text = fixture.readAll();

    BarePage page;
    std::unique_ptr<PageProbe> probe = PageProbe::fromEnvironment(page.probed());
    // The first page, QML engine and scene graph made before the reply, as the client's are.
    auto *first = new QQuickWidget;
    first->setResizeMode(QQuickWidget::SizeRootObjectToView);
    first->setSource(QUrl(QStringLiteral("qrc:/startup/bare_bar.qml")));
    page.window.addWidget(first);
    page.window.resize(1000, 700);
    page.window.show();
    QTimer::singleShot(1000, [&] {
        if (probe)
            probe->begin();
        page.build(text);
    });
    return QApplication::exec();
}
