// Walks every page, dialog, menu and alert of the client in both interface languages, with the
// translators installed as the application installs them, and reads what the user can read:
// the texts widgets paint, tool tips, placeholders, window titles, list rows, combo entries, menu
// entries, message boxes (through ModalHooks) and the texts of the QML screens. The English
// interface must show no Cyrillic, the Russian one no English source text, neither a "null" or an
// unfilled "%1". The fixture's names, logins and other data are left out by value.
//
// One row per screen and language; the rows of a language share one logged-in window and run in
// the table's order. A screen added later gets its row in screens().
#include "FileDialogAnswers.h"
#include "FixturePairForCalls.h"
#include "KorvainTestServer.h"
#include "SandboxTestMain.h"
#include "ServerSession.h"

#include "admin/AdminSection.h"
#include "admin/AdministrationWidget.h"
#include "admin/MassMailingWidget.h"
#include "admin/UserWidget.h"
#include "app/Application.h"
#include "app/ServerParameters.h"
#include "app/Settings.h"
#include "calls/CallWidget.h"
#include "calls/ChatCallWidget.h"
#include "chat/ChatView.h"
#include "chat/SystemGkRequestMessage.h"
#include "chat/SystemSubscribeRequestMessage.h"
#include "chat/SystemUndecryptedMessage.h"
#include "chat/UserSdMessage.h"
#include "contacts/CLWv2Roles.h"
#include "contacts/ContactList.h"
#include "contacts/ContactListWidgetV2.h"
#include "contacts/ContactSelectionWidget.h"
#include "contacts/SubscribeRequestDialog.h"
#include "contacts/ZD_Chat.h"
#include "contacts/ZD_User.h"
#include "contacts/ZdIconWidget.h"
#include "conversations/ChatEditWidget.h"
#include "conversations/ChatInfoWidget.h"
#include "conversations/ChatWidget.h"
#include "conversations/Msg_SD_Widget.h"
#include "conversations/UserMessageWidget.h"
#include "conversations/Wnd_MsgHistory.h"
#include "core/crypto/ZD_Crypt.h"
#include "core/web/ServerError.h"
#include "core/web/WSClient.h"
#include "files/ChatFilesWidget.h"
#include "files/FileItemWidget.h"
#include "files/FilesWidget.h"
#include "files/SelectFileTypeWidget.h"
#include "notes/Director.h"
#include "notes/EntityWidget.h"
#include "notes/Folder.h"
#include "notes/NoteListWidget.h"
#include "ui/main/AccountWidget.h"
#include "ui/main/AlertsWidget.h"
#include "ui/main/AppSectionController.h"
#include "ui/main/AppSystemTray.h"
#include "ui/main/ConnectionAlertWidget.h"
#include "ui/main/DoubleWidget.h"
#include "ui/main/MainWindow.h"
#include "ui/main/SecurityWidget.h"
#include "ui/main/ServerSelector.h"
#include "ui/main/SessionRowDelegate.h"
#include "ui/main/SessionView.h"
#include "ui/main/Wnd_Auth.h"
#include "ui/main/Wnd_PinCode.h"
#include "ui/main/Wnd_Registration.h"
#include "ui/main/Wnd_RegistrationCode.h"
#include "ui/main/Wnd_ResetPwd.h"
#include "ui/widgets/ModalHooks.h"
#include "ui/widgets/QZDLabel.h"
#include "ui/widgets/ZDListWidget.h"
#include "ui/widgets/ZDTextEdit.h"

#include <QAudioDeviceInfo>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickWidget>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QQmlContext>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QTabBar>
#include <QTcpServer>
#include <QVBoxLayout>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QToolButton>
#include <QXmlStreamReader>

#include <functional>
#include <memory>

namespace {

// Keeps the text of everything painted on it and draws nothing. Qt draws a line of mixed
// scripts ("Версия Korvain") as one item per script: pieces that continue one another on the
// same baseline are joined again.
class TextRecordingEngine : public QPaintEngine {
public:
    // The engine claims the full feature set because QPainter emulates what an engine does not
    // claim, and emulation can turn one drawing call into others. With the claim in place text
    // reaches drawTextItem() as text, whatever pen, brush or transform is in force.
    TextRecordingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    // QPainter reports changes of its state through here before the drawing calls they affect.
    // Just the transform is kept, since item positions arrive in the painter's logical coordinates
    // and a child widget is painted with its own offset. Without the mapping, two labels at (0,
    // 12) of different children would look like one spot.
    void updateState(const QPaintEngineState &state) override
    {
        if (state.state() & QPaintEngine::DirtyTransform)
            transform = state.transform();
    }
    // Pixmaps, images and shapes are swallowed by this and the next overrides, so a text that was
    // first drawn into a pixmap and then copied over leaves nothing in `texts`. Overriding the
    // shape functions also keeps the base class from turning one kind of shape into another.
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override
    {
    }
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawRects(const QRectF *, int) override {}
    void drawLines(const QLineF *, int) override {}
    void drawEllipse(const QRectF &) override {}
    void drawPoints(const QPointF *, int) override {}
    // Appends the item's text to the last entry when the item starts where the previous one ended,
    // otherwise opens a new entry. An item at (10, 40) that is 52 wide ends at (62, 40): a next
    // one starting at (62.4, 40) is joined to it, one starting at (80, 40) or on another baseline
    // is not.
    void drawTextItem(const QPointF &position, const QTextItem &item) override
    {
        const QPointF start = transform.map(position);
        const QPointF end = transform.map(position + QPointF(item.width(), 0));
        // The emptiness test has to come first: `lastEnd` starts as (0, 0), so a first text
        // painted near the origin would pass the distance tests and texts.last() would be called
        // on an empty list.
        if (!texts.isEmpty() && qAbs(start.y() - lastEnd.y()) < 0.5 &&
            qAbs(start.x() - lastEnd.x()) < 1.5)
            texts.last() += item.text();
        else
            texts << item.text();
        // Moved on in both cases, so a line of three pieces joins up: the third is measured
        // against the end of the second, not against the end of the first.
        lastEnd = end;
    }
    Type type() const override { return QPaintEngine::User; }

    QStringList texts;

private:
    QTransform transform;
    // End of the last item's baseline in device coordinates, that is after `transform`, so that it
    // can be compared with an item painted under another offset.
    QPointF lastEnd;
};

// A paint device without pixels, to be handed to QWidget::render(). It has the size of the widget
// rendered into it and gives the painter the recording engine, from which texts() is read once the
// rendering has returned. A new recorder is needed for each rendering, as nothing empties the
// list.
class TextRecorder : public QPaintDevice {
public:
    explicit TextRecorder(const QSize &size)
        : area(size)
    {
    }
    // The engine is a mutable member because QPaintDevice declares this function const while the
    // painter needs an engine it can change. It belongs to the recorder, so the pointer is good
    // for as long as the recorder lives.
    QPaintEngine *paintEngine() const override { return &engine; }
    QStringList texts() const { return engine.texts; }

protected:
    // Qt asks these numbers before and during painting, and they have to agree with one another:
    // one pixel per point of the widget, a device pixel ratio of 1 and 96 dots per inch
    // throughout. A different resolution here would scale the fonts and change where lines are
    // broken and elided.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return area.width();
        case PdmHeight:
            return area.height();
        case PdmWidthMM:
            // Millimetres at 96 dots per inch: 25.4 / 96 written in whole numbers as 254 / 960. A
            // width of 960 gives 254 mm, one of 700 gives 177800 / 960 = 185 with the fraction cut
            // off.
            return area.width() * 254 / 960;
        case PdmHeightMM:
            return area.height() * 254 / 960;
        case PdmNumColors:
            return INT_MAX;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt divides this value by the same scale to get the fractional ratio, so returning
            // the scale itself means exactly 1.0.
            return int(devicePixelRatioFScale());
        default:
            return 96; // the resolutions
        }
    }

private:
    QSize area;
    mutable TextRecordingEngine engine;
};

// One text with the place it was read at. `where` serves the messages only. `text` is kept as the
// widget or model gave it, with its markup and mnemonic markers, because plain() strips those when
// the text is judged and the report quotes the original.
struct Shown {
    QString where;
    QString text;
};

// What one screen showed, in every state the row put it in.
class Collector {
public:
    // The one way into `shown`. Blank texts are dropped here, so the readers below pass on empty
    // tool tips, titles and placeholders without testing them, and walk() can take an empty list
    // as a screen that showed nothing. The text itself is stored untrimmed.
    void add(const QString &where, const QString &text)
    {
        if (!text.trimmed().isEmpty())
            shown.append({where, text});
    }

    // Reads the widget twice over: first what it and its children paint, which also catches texts
    // drawn by delegates and custom paint code, then the properties of each visible widget, which
    // catches what is not painted at the moment, such as tool tips. The visibility check returns
    // from this function alone; the row carries on and walk() sees the failure afterwards.
    void widget(QWidget *root, const QString &where)
    {
        QVERIFY2(root && root->isVisible(), qPrintable(where + QStringLiteral(" is not shown")));
        // LANG_SHOTS=<folder> keeps a picture of every state walked, to be looked at.
        const QString shots = qEnvironmentVariable("LANG_SHOTS");
        // The counter puts the pictures in the order of the walk, and everything outside letters,
        // digits, dot and hyphen becomes an underscore. The seventh picture of an English run,
        // taken at "log-in refused", is named en-007-log-in_refused.png. The folder has to exist
        // already, since saving does not create it.
        if (!shots.isEmpty()) {
            QString name = QStringLiteral("%1-%2-%3.png")
                               .arg(language == 0 ? QLatin1String("en") : QLatin1String("ru"))
                               .arg(++pictures, 3, 10, QLatin1Char('0'))
                               .arg(where);
            name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9.-]+")),
                         QStringLiteral("_"));
            // As the user would see it: the layouts and the QML screens settled on the new texts.
            QTest::qWait(300);
            root->grab().save(shots + QLatin1Char('/') + name);
        }
        // Rendering the root paints its children along with it, so one call covers the whole tree.
        // The loop below does not render again, except for the contents of scroll areas.
        painted(root, where);
        QList<QWidget *> widgets = root->findChildren<QWidget *>();
        // findChildren() leaves out the object it is called on, so the root is put in by hand; its
        // own tool tip and window title would be missed otherwise.
        widgets.prepend(root);
        for (QWidget *widget : qAsConst(widgets)) {
            // Pages of a stack that are not in front, and fields hidden in the present state, stay
            // out. A row that wants them read has to bring them up and call widget() again.
            if (!widget->isVisible())
                continue;
            read(widget, where);
        }
    }

    // Reads a menu without opening it, which is how the tray menu can be walked as well. Submenus
    // are followed to their full depth, and the place grows with them, as in "pop-up > Move >
    // ...", so that a fault can be found in a nested menu. Invisible entries are passed over
    // together with their submenus.
    void menu(QMenu &menu, const QString &where)
    {
        add(where + QStringLiteral(" menu title"), menu.title());
        for (QAction *action : menu.actions()) {
            if (!action->isVisible())
                continue;
            add(where + QStringLiteral(" menu"), action->text());
            // QAction makes up a tool tip from its text when none was set. An entry "&Quit"
            // answers "Quit", which equals the text without its marker, and the empty string put
            // in its place is dropped by add(). A tool tip that was really set differs and is
            // kept.
            add(where + QStringLiteral(" menu tool tip"),
                action->toolTip() == QString(action->text()).remove(QLatin1Char('&'))
                    ? QString()
                    : action->toolTip());
            if (QMenu *sub = action->menu())
                this->menu(*sub, where + QStringLiteral(" > ") + action->text());
        }
    }

    // Takes the rows from the model rather than from the screen, so rows scrolled out of view are
    // read too. It covers the first column of the top level. read() passes the model the view
    // itself uses, so what a filtering proxy hides is not counted as shown.
    void model(const QAbstractItemModel *model, const QString &where)
    {
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            add(where + QStringLiteral(" row"), index.data(Qt::DisplayRole).toString());
            add(where + QStringLiteral(" row tool tip"), index.data(Qt::ToolTipRole).toString());
        }
    }

    // Walks the visual tree of a QML screen level by level from its root. Skipping an item also
    // skips its children, because they are queued only after the test. A screen that has not
    // loaded has a null root, which goes through the same test and ends the walk with nothing
    // read.
    void quick(QQuickWidget *view, const QString &where)
    {
        QList<QQuickItem *> items{view->rootObject()};
        while (!items.isEmpty()) {
            QQuickItem *item = items.takeFirst();
            // Faded-out parts of a screen (a state's opacity 0) are not seen, nor what they hold.
            if (!item || !item->isVisible() || qFuzzyIsNull(item->opacity()))
                continue;
            // Asking an item for a property it does not have gives an invalid QVariant, so the
            // type test also sorts out the items without texts. A property of the same name that
            // holds something other than a string is left alone.
            for (const char *property : {"text", "placeholderText", "title"}) {
                const QVariant value = item->property(property);
                if (value.userType() == QMetaType::QString)
                    add(where + QStringLiteral(" (QML)"), value.toString());
            }
            items << item->childItems();
        }
    }

    // In the order of the walk, with repeats: a label's text comes once as painted and once as
    // read whole. faults() removes the repeated messages in the end.
    QVector<Shown> shown;
    // Holds the value of the Language enumeration, 0 for English and 1 for Russian. It serves the
    // names of the pictures; the judging of the texts gets its language from walk().
    int language = 0;
    // Shared by all collectors of the run. Each row makes a new Collector, and a counter of its
    // own would start again at 1 and could give two rows the same file name.
    static int pictures;

private:
    // A fresh recorder of the widget's full size, so that pieces of one widget are never joined to
    // the last text of another.
    void painted(QWidget *widget, const QString &where)
    {
        TextRecorder recorder(widget->size());
        widget->render(&recorder);
        for (const QString &text : recorder.texts())
            add(where, text);
    }

    // Reads one widget's own texts by asking for each class it might be. The tests are independent
    // and not an else-chain, because one widget can answer to several of them. Children are not
    // followed here; widget() calls this for each visible one.
    void read(QWidget *widget, const QString &where)
    {
        add(where + QStringLiteral(" tool tip"), widget->toolTip());
        // A title is taken from windows that have a frame to show it. For a child widget or a
        // frameless window the title is never on screen, so an untranslated one there is no fault.
        if (widget->isWindow() && !(widget->windowFlags() & Qt::FramelessWindowHint))
            add(where + QStringLiteral(" window title"), widget->windowTitle());
        // Read whole as well: a wrapped text is painted line by line.
        if (auto *label = qobject_cast<QLabel *>(widget))
            add(where, label->text());
        if (auto *button = qobject_cast<QAbstractButton *>(widget))
            add(where, button->text());
        if (auto *edit = qobject_cast<QLineEdit *>(widget))
            add(where + QStringLiteral(" placeholder"), edit->placeholderText());
        if (auto *edit = qobject_cast<QPlainTextEdit *>(widget))
            add(where + QStringLiteral(" placeholder"), edit->placeholderText());
        if (auto *box = qobject_cast<QComboBox *>(widget)) {
            // A closed combo box paints its current entry alone, so the others are read from the
            // box itself. The user sees them as soon as it is opened.
            for (int i = 0; i < box->count(); ++i)
                add(where + QStringLiteral(" combo entry"), box->itemText(i));
        }
        if (auto *tabs = qobject_cast<QTabBar *>(widget)) {
            for (int i = 0; i < tabs->count(); ++i) {
                add(where + QStringLiteral(" tab"), tabs->tabText(i));
                add(where + QStringLiteral(" tab tool tip"), tabs->tabToolTip(i));
            }
        }
        if (auto *view = qobject_cast<QAbstractItemView *>(widget)) {
            if (view->model())
                model(view->model(), where);
        }
        // A scroll area paints only what is in view: what it holds is read whole.
        if (auto *area = qobject_cast<QScrollArea *>(widget)) {
            if (area->widget())
                painted(area->widget(), where);
        }
        if (auto *view = qobject_cast<QQuickWidget *>(widget))
            quick(view, where);
    }
};

int Collector::pictures = 0;

// The QML screen shows `text` within 20 s.
bool quickShows(QQuickWidget *view, const QString &text)
{
    // Each round reads the screen anew into a throwaway collector, while the wait keeps events
    // running so that bindings and animations can go on. The comparison is with the whole text of
    // an item, not a part of it, and an item still faded out does not count yet.
    return QTest::qWaitFor(
        [&] {
            Collector probe;
            probe.quick(view, QString());
            for (const Shown &item : qAsConst(probe.shown)) {
                if (item.text == text)
                    return true;
            }
            return false;
        },
        20000);
}

// Answers every dialog, message box and pop-up menu the code under test opens, keeping what each
// showed. Dialogs are rejected and message boxes answered No (or OK) unless `dialogAnswer` says
// otherwise; a menu entry is triggered when `chooseEntry` names it by its shown text.
class Modals {
public:
    // Installs both answerers, which hold `this` and the collector by reference: both have to live
    // until the destructor has run. A dialog is counted, read, handed to `onDialog` and then
    // answered, in that order, and all of it happens inside the call that opened the dialog.
    explicit Modals(Collector &collector)
    {
        ModalHooks::setDialogAnswerer([this, &collector](QDialog &dialog) {
            // Counted before the dialog is read or answered. sendFrom() relies on that: it waits
            // for this number to rise while the first dialog is still open and a second one
            // appears over it.
            ++dialogs;
            const QString where = QStringLiteral("dialog ") + dialog.metaObject()->className();
            collector.widget(&dialog, where);
            if (onDialog)
                onDialog(dialog, collector);
            // A set `dialogAnswer` decides for message boxes and other dialogs alike; the defaults
            // below are not consulted after it.
            if (dialogAnswer)
                return dialogAnswer(dialog);
            if (auto *box = qobject_cast<QMessageBox *>(&dialog))
                return int(box->button(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok);
            return int(QDialog::Rejected);
        });
        // A null answer stands for a menu dismissed without a choice. The texts compared are those
        // of the top level, so an entry of a submenu is read but cannot be picked through
        // `chooseEntry`.
        ModalHooks::setMenuAnswerer([this, &collector](QMenu &menu, const QPoint &) -> QAction * {
            ++menus;
            collector.menu(menu, QStringLiteral("pop-up"));
            for (QAction *action : menu.actions()) {
                if (!chooseEntry.isEmpty() && action->text() == chooseEntry)
                    return action;
            }
            return nullptr;
        });
    }
    // Clears the hooks instead of putting back what was there before, so two of these must not
    // overlap: the end of the inner one would leave the outer one without its answers.
    ~Modals()
    {
        ModalHooks::setDialogAnswerer({});
        ModalHooks::setMenuAnswerer({});
    }

    // Gives the result code the dialog's caller receives. It is called after the dialog has been
    // read.
    std::function<int(QDialog &)> dialogAnswer;
    // Runs while the dialog is open and already read, which is the moment to fill its fields, open
    // a menu in it or click its buttons. What that opens comes through the same answerers, nested
    // in this call.
    std::function<void(QDialog &, Collector &)> onDialog;
    // Stays in force until it is changed, so it applies to each following menu as well. It must be
    // the text in the interface language, as shown() returns it; empty means that no entry is
    // chosen.
    QString chooseEntry;
    int dialogs = 0;
    int menus = 0;
};

// The text of a Russian source in the interface language, as the code under test gets it.
QString shown(const char *context, const char *source)
{
    // QCoreApplication::translate() hands back the source when no installed translator knows the
    // pair. A missing entry therefore gives the Russian source in the English interface, and the
    // comparison in walk() with the text written in the table fails on it.
    return QCoreApplication::translate(context, source);
}

// Brings a text to what the user sees, so that markup and markers neither count as words nor split
// them. "Save && &close" becomes "Save \x01 &close", then "Save \x01 close" and at last "Save &
// close". The control character keeps the doubled marker from being removed with the single ones.
QString plain(QString text)
{
    if (Qt::mightBeRichText(text))
        text = QTextDocumentFragment::fromHtml(text).toPlainText();
    // Mnemonic markers are not shown; a doubled one is a shown ampersand.
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// Collects the string values of a JSON tree at any depth. Object keys are not taken, nor numbers
// and booleans: a key that turned up on a screen would be a fault and must not pass as data.
void strings(const QJsonValue &value, QStringList *out)
{
    if (value.isString()) {
        out->append(value.toString());
    } else if (value.isArray()) {
        for (const QJsonValue &item : value.toArray())
            strings(item, out);
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            strings(it.value(), out);
    }
}

QString fixturePath()
{
    // The macro has to expand to a string literal, since it is joined to the file name at compile
    // time.
    return QStringLiteral(KORVAIN_TEST_SOURCE_DIR "/languages.json");
}

// A page that lives inside another screen, shown filling a window of that screen's size.
template <class Page> Page *shownInHost(QWidget &host, Page *page)
{
    // The layout and, through it, the page become the host's, so the page goes when the host does.
    // The callers declare the host after the contact or chat the page shows; destruction runs the
    // other way round, and the page is gone before the object it points to.
    auto *layout = new QVBoxLayout(&host);
    layout->addWidget(page);
    host.resize(700, 500);
    host.show();
    return page;
}

// A button of a row in a conversation page's history, as the user sees it; null while not shown.
QZDLabel *historyButton(QWidget *page, const char *context, const char *text)
{
    // Finds the label by its text in the interface language, so one call works in both.
    // isVisibleTo() asks whether it would be seen with the page shown. The callers search again
    // for each click instead of keeping the pointer, as a row may have replaced its labels in
    // between.
    for (auto *label : page->findChildren<QZDLabel *>()) {
        if (label->text() == shown(context, text) && label->isVisibleTo(page))
            return label;
    }
    return nullptr;
}

// The mass mailing page: no control opens it, so it is shown on its own, in a stack as the chat
// section holds it. Null when it did not come on screen.
Administration::MassMailingWidget *shownMailingPage(QStackedWidget &stack)
{
    // The stack owns the page, so the returned pointer is good only while the caller's stack
    // lives.
    auto *page = new Administration::MassMailingWidget(&stack);
    stack.addWidget(page);
    stack.resize(599, 426);
    stack.show();
    return QTest::qWaitForWindowExposed(&stack) ? page : nullptr;
}

// The numbers travel as plain integers through the test tables, Collector::language and
// TestLanguages::current, where -1 stands for neither.
enum Language { English, Russian };

// The faults in what was shown: Cyrillic in the English interface, an English text without a
// Russian word in the Russian one, and in both a "null" or a "%1" that reached the screen.
bool inSomePath(const QString &piece, const QStringList &paths)
{
    // A piece counts when it stands anywhere inside one of the paths, with the same case. With no
    // paths at all the answer is false, and texts with an ellipsis then stay as they are.
    for (const QString &path : paths) {
        if (path.contains(piece))
            return true;
    }
    return false;
}

// A path cut short to fit ("/tmp/lo…ng/home") is still the path: the longest run on either side of
// each ellipsis that stands in one of the paths goes, wherever the machine keeps its folders.
QString withoutElidedPaths(QString text, const QStringList &paths)
{
    // Worked through for "/tmp/lo…ng/home" and the path "/tmp/long/home": the ellipsis is at 7,
    // the left run grows back to 0 over "/tmp/lo", the right one grows to 15 over "ng/home". Both
    // are cut and "…" remains. With "Folder: " in front the left run stops at the blank, which the
    // path does not contain, and "Folder: …" remains to be judged.
    const QChar ellipsis(0x2026);
    for (int at = text.indexOf(ellipsis); at >= 0; at = text.indexOf(ellipsis, at + 1)) {
        int from = at;
        while (from > 0 && inSomePath(text.mid(from - 1, at - from + 1), paths))
            --from;
        // `to` points one past the run, so a run of no characters has to == at + 1, just as an
        // empty left run has from == at.
        int to = at + 1;
        while (to < text.size() && inSomePath(text.mid(at + 1, to - at), paths))
            ++to;
        // An ellipsis that belongs to an ordinary text, such as "Loading…", touches no path on
        // either side and is left. The search goes on behind it.
        if (from == at && to == at + 1)
            continue;
        // The right part goes first. Cutting the left one moves the ellipsis and everything after
        // it, and `at` would no longer fit; afterwards the ellipsis stands at `from`, from where
        // the loop looks for the next.
        text.remove(at + 1, to - at - 1);
        text.remove(from, at - from);
        at = from;
    }
    return text;
}

// Takes each text through the same steps: plain(), the shortened paths, then the data values, and
// judges what is left. `data` comes by value because it is sorted here. The result holds one line
// per distinct fault and is empty when the texts are in order.
QStringList faults(const QVector<Shown> &shown, Language language, QStringList data)
{
    static const QRegularExpression cyrillic(QStringLiteral("\\p{Cyrillic}"));
    static const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{2,}"));
    // The word boundaries let "nullable" pass while "null" alone or in "Name: null" is caught, in
    // upper or lower case. A percent sign followed by a digit catches an argument that was not
    // filled in; "50 %" passes.
    static const QRegularExpression leftOver(
        QStringLiteral("\\bnull\\b|\\bundefined\\b|%\\d"), QRegularExpression::CaseInsensitiveOption);
    // Longest first, so that a name is taken out before a shorter value inside it.
    std::sort(data.begin(), data.end(),
              [](const QString &a, const QString &b) { return a.size() > b.size(); });
    // The values with a slash serve as paths. Server addresses with their scheme are among them,
    // so an address shortened in the middle is recognised in the same way.
    QStringList paths;
    for (const QString &value : qAsConst(data)) {
        if (value.contains(QLatin1Char('/')))
            paths << value;
    }
    QStringList found;
    for (const Shown &item : shown) {
        QString text = withoutElidedPaths(plain(item.text), paths);
        // Each value is removed wherever it occurs, also in the middle of a sentence, so "Delete
        // Nina Data?" is judged as "Delete ?". A value left out of the list shows up in the
        // Russian interface as untranslated if it is written in Latin letters alone.
        for (const QString &value : qAsConst(data))
            text.remove(value);
        const bool hasCyrillic = text.contains(cyrillic);
        QString fault;
        // The leftover test comes first and holds for both languages. In English one Cyrillic
        // letter is enough for a fault. In Russian a text fails only if it has no Cyrillic at all
        // and a run of two or more Latin letters: "Cancel" fails, "Файл PDF" and a lone "X" pass.
        if (text.contains(leftOver))
            fault = QStringLiteral("a placeholder reached the screen");
        else if (language == English && hasCyrillic)
            fault = QStringLiteral("Cyrillic in the English interface");
        else if (language == Russian && !hasCyrillic && text.contains(latinWord))
            fault = QStringLiteral("untranslated in the Russian interface");
        // The report quotes the text as it was collected, not the stripped remainder, so it can be
        // searched for in the sources and the translation files.
        if (!fault.isEmpty())
            found << QStringLiteral("%1: \"%2\" (%3)").arg(item.where, item.text, fault);
    }
    found.removeDuplicates();
    return found;
}

} // namespace

// Walks the screens by table: walk_data() makes a row of each screen and language, walk() brings
// up the session through enter(), runs the row's method with a Collector and judges what was
// gathered. Sessions are kept between rows, so each screen method has to leave the window usable
// for the next: timeouts, overrides and settings put back, search fields emptied, made-up records
// removed. Two further tests check the translation files and the server errors without walking
// screens.
class TestLanguages : public QObject {
    Q_OBJECT
public:
    using Walk = void (TestLanguages::*)(Collector &);
    // One row of the table. Several rows may name the same method when it shows several texts
    // worth checking: the method then runs again for each of them, and each run looks for its own
    // text. The translation of `russian` in `context` has to equal the written text exactly; on
    // the screen it may be part of a longer one.
    struct Screen {
        const char *name;
        Walk walk;
        // A text the screen shows: its context and source, what the English interface reads and,
        // where the source is no Russian text, what the Russian one reads.
        const char *context;
        const char *russian;
        const char *english;
        // The default lets a row end after `english`, as it may when the source is Russian and is
        // its own text in the Russian interface. It is needed for a source such as "Favorites",
        // which reads "Favourites" in one language and "Избранное" in the other.
        const char *russianShown = nullptr;
    };
    static const QVector<Screen> &screens();

private slots:
    void initTestCase();
    void cleanupTestCase();
    void walk_data();
    void walk();
    void translationFilesAreComplete_data();
    void translationFilesAreComplete();
    void serverErrorsFollowTheLanguage_data();
    void serverErrorsFollowTheLanguage();

private:
    void enter(Language language);
    void leave();
    bool ensureAuthorisationPage();
    bool ensureLoggedIn();
    QStringList dataValues() const;
    // Searches the whole tree below the parent by object name and type. Null when there is none,
    // for instance after a widget was renamed in its form.
    template <class T> T *child(QWidget *parent, const char *name)
    {
        return parent->findChild<T *>(QLatin1String(name));
    }
    // Valid once the application page exists, so a row calls ensureLoggedIn() before it comes
    // here.
    ContactListWidgetV2 *panel() const { return window->applicationPage()->contactPanel(); }
    QModelIndex shownRow(int kind, int id) const;
    void rightClick(const QModelIndex &index);
    void showSection(const QString &title);
    QWidget *settingsPage(const char *menuButton, const char *pageClass);

    // The screens.
    void serverSelector(Collector &c);
    void refusedConnection(Collector &c);
    void stalledServer(Collector &c);
    void serverEditor(Collector &c);
    void logIn(Collector &c);
    void logInTimedOut(Collector &c);
    void passwordReset(Collector &c);
    void registrationCode(Collector &c);
    void registration(Collector &c);
    void loading(Collector &c);
    void applicationArea(Collector &c);
    void contactTabs(Collector &c);
    void contactMenus(Collector &c);
    void groupMenuAndDialogs(Collector &c);
    void chatMenus(Collector &c);
    void searchResults(Collector &c);
    void subscriptionDialog(Collector &c);
    void contactSelection(Collector &c);
    void dialogPage(Collector &c);
    void unsentText(Collector &c);
    void unsentFiles(Collector &c);
    void unsavedFavourite(Collector &c);
    void openedOffline(Collector &c);
    void rowsAnsweredOffline(Collector &c);
    void keyRowsAnswered(Collector &c);
    void dialogFiles(Collector &c);
    void chatPage(Collector &c);
    void chatInformation(Collector &c);
    void chatEditor(Collector &c);
    void unsavedChat(Collector &c);
    void selfDestructPicker(Collector &c);
    void settingsMenu(Collector &c);
    void accountPage(Collector &c);
    void searchCodeDialogs(Collector &c);
    void invitationDialogs(Collector &c);
    void securityPage(Collector &c);
    void languagePage(Collector &c);
    void callsPage(Collector &c);
    void fileBrowser(Collector &c);
    void fileSizes(Collector &c);
    void conversationFilePage(Collector &c);
    void connectionAlert(Collector &c);
    void updateAlert(Collector &c);
    void callWindow(Collector &c);
    void groupCallWindow(Collector &c);
    void pinScreen(Collector &c);
    void tray(Collector &c);
    void massMailing(Collector &c);
    void unsentMailing(Collector &c);
    void notesSection(Collector &c);
    void administration(Collector &c);
    void administrationFullView(Collector &c);
    void readErrorPopup(Collector &c, QQuickWidget *view, const QString &where);
    void showReceivedFile(FileSystem::FilesWidget *browser);
    // The contacts section with the directory's answer for "dat" in view: user 1004.
    void findInDirectory();
    void clickFoundUser();
    // What the server says of each session, this one's among them, is data.
    void sessionsAreData(SecurityWidget *page);
    void offlineAccountPage(Collector &c);
    void offlineSecurityPage(Collector &c);
    void offlineContactPanel(Collector &c);
    void offlineFileBrowser(Collector &c);
    void offlineCallWindow(Collector &c);
    void offlineVault(Collector &c);
    void offlineOrganisation(Collector &c);
    void offlineLogInPages(Collector &c);
    void offlinePinScreen(Collector &c);
    // The logged-in window locked: its PIN screen, loaded; none when it is not shown.
    Wnd_PinCode *lockedPinScreen();
    // Unlocked with the password: true once the application page is back.
    bool unlock(Wnd_PinCode *pin);

    // The language of the running session, or -1 while there is none.
    int current = -1;
    // Declared before `window`, so that without a call of leave() the window would still be
    // destroyed first. The translators the interface needs come with this object.
    std::unique_ptr<Application> application;
    KorvainTestServer *server = nullptr;
    std::unique_ptr<MainWindow> window;
    // What a row typed or fed in itself and the fixture does not hold. walk() empties it before
    // the row and reads it after, so a method may add a value after the screen showing it was
    // collected.
    QStringList extraData;
};

const QVector<TestLanguages::Screen> &TestLanguages::screens()
{
    using T = TestLanguages;
    // The order is part of the test. The rows that need the log-in page stand before "application
    // area", the first to log in, because ensureAuthorisationPage() refuses once there is a
    // session. A screen that works without a log-in but sits on the log-in pages belongs in that
    // first part. The tables hold positions in this list, which is built once.
    static const QVector<Screen> list{
        {"server selector", &T::serverSelector, "ServerSelector", "Выбор сервера",
         "Choose a server"},
        {"refused connection", &T::refusedConnection, "WSClient",
         "Не удалось подключиться к серверу. Проверьте адрес сервера и подключение к интернету и "
         "повторите попытку.",
         "Could not connect to the server. Check the server address and your internet "
         "connection, then try again."},
        {"stalled server", &T::stalledServer, "WSClient",
         "Сервер не отвечает. Проверьте адрес сервера и подключение к интернету и повторите "
         "попытку.",
         "The server is not responding. Check the server address and your internet connection, "
         "then try again."},
        {"server editor", &T::serverEditor, "ServerEditor", "Удаление сервера", "Remove server"},
        {"log-in", &T::logIn, "WSClient", "Неправильный логин или пароль",
         "Incorrect login or password"},
        {"log-in that took too long", &T::logInTimedOut, "MainWindow",
         "Сервер слишком долго не отвечал на вход. Попробуйте войти ещё раз.",
         "The server took too long to log you in. Please try again."},
        {"password reset", &T::passwordReset, "Wnd_ResetPwd", "Восстановление пароля",
         "Reset password"},
        {"registration code", &T::registrationCode, "Wnd_RegistrationCode",
         "Неверный код регистрации!", "Invalid registration code"},
        {"registration", &T::registration, "Wnd_Registration", "Зарегистрироваться", "Register"},
        // What the pages before a log-in say of a request that had no connection to go by.
        {"log-in without a connection", &T::offlineLogInPages, "Wnd_Auth",
         "Нет соединения с сервером: вход не выполнен. Войдите ещё раз, когда соединение "
         "восстановится.",
         "No connection to the server: you were not logged in. Log in again once the connection "
         "is back."},
        {"reset code asked for without a connection", &T::offlineLogInPages, "Wnd_ResetPwd",
         "Нет соединения с сервером: код не запрошен. Запросите его ещё раз, когда соединение "
         "восстановится.",
         "No connection to the server: the code was not requested. Request it again once the "
         "connection is back."},
        {"new password without a connection", &T::offlineLogInPages, "Wnd_ResetPwd",
         "Нет соединения с сервером: пароль не сохранён. Сохраните его ещё раз, когда соединение "
         "восстановится.",
         "No connection to the server: the password was not saved. Save it again once the "
         "connection is back."},
        {"registration code without a connection", &T::offlineLogInPages, "Wnd_RegistrationCode",
         "Нет соединения с сервером: код не проверен. Нажмите «Далее» ещё раз, когда соединение "
         "восстановится.",
         "No connection to the server: the code was not checked. Press “Next” again once the "
         "connection is back."},
        {"registration without a connection", &T::offlineLogInPages, "Wnd_Registration",
         "Нет соединения с сервером: регистрация не выполнена. Зарегистрируйтесь ещё раз, когда "
         "соединение восстановится.",
         "No connection to the server: you were not registered. Register again once the "
         "connection is back."},
        {"loading", &T::loading, "wnd_loading", "Отключиться", "Disconnect"},
        {"application area", &T::applicationArea, "ContactListWidgetV2", "Favorites", "Favourites",
         "Избранное"},
        {"contacts and groups tabs", &T::contactTabs, "WSClient", "Без группы", "No group"},
        {"contact menus", &T::contactMenus, "ContactListWidgetV2", "Запросить авторизацию",
         "Request authorisation"},
        {"group menu and dialogs", &T::groupMenuAndDialogs, "ContactListWidgetV2",
         "Вы уверены, что хотите удалить группу?", "Are you sure you want to delete this group?"},
        {"chat menus", &T::chatMenus, "ContactListWidgetV2", "Покинуть чат", "Leave chat"},
        {"search results", &T::searchResults, "ContactListWidgetV2", "Добавить в контакт-лист",
         "Add to contacts"},
        {"subscription dialog", &T::subscriptionDialog, "SubscribeRequestDialog",
         "Запрос авторизации", "Authorisation request"},
        {"contact selection", &T::contactSelection, "ContactSelectionWidget", "Поиск", "Search"},
        {"dialog page", &T::dialogPage, "UserMessageWidget", "Требуется авторизация",
         "Authorisation required"},
        {"text sent without a connection", &T::unsentText, "UserMessageWidget",
         "Нет соединения с сервером: сообщение не отправлено. Отправьте его ещё раз, когда "
         "соединение восстановится.",
         "No connection to the server: the message was not sent. Send it again once the "
         "connection is back."},
        {"files sent without a connection", &T::unsentFiles, "UserMessageWidget",
         "Нет соединения с сервером: файлы не отправлены. Отправьте их ещё раз, когда "
         "соединение восстановится.",
         "No connection to the server: the files were not sent. Send them again once the "
         "connection is back."},
        {"favourite saved without a connection", &T::unsavedFavourite, "UserMessageWidget",
         "Нет соединения с сервером: сообщение не сохранено в Избранное. Сохраните его ещё раз, "
         "когда соединение восстановится.",
         "No connection to the server: the message was not saved to Favourites. Save it again "
         "once the connection is back."},
        {"conversation opened without a connection", &T::openedOffline, "Wnd_MsgHistory",
         "Нет соединения с сервером: переписка загрузится, когда соединение восстановится.",
         "No connection to the server: the conversation will load once the connection is back."},
        {"authorisation answered without a connection", &T::rowsAnsweredOffline,
         "UserMessageWidget",
         "Нет соединения с сервером: ответ на запрос авторизации не отправлен. Ответьте ещё раз, "
         "когда соединение восстановится.",
         "No connection to the server: your answer to the contact request was not sent. Answer "
         "again once the connection is back."},
        {"self-destructing message shown without a connection", &T::rowsAnsweredOffline,
         "UserMessageWidget",
         "Нет соединения с сервером: сообщение не открыто. Нажмите «Показать» ещё раз, когда "
         "соединение восстановится.",
         "No connection to the server: the message was not opened. Press “Show” again once the "
         "connection is back."},
        {"keys sent without a connection", &T::keyRowsAnswered, "UserMessageWidget",
         "Нет соединения с сервером: ключи не отправлены. Нажмите «Отправить ключи» ещё раз, когда "
         "соединение восстановится.",
         "No connection to the server: the keys were not sent. Press “Send keys” again once the "
         "connection is back."},
        {"keys asked for without a connection", &T::keyRowsAnswered, "UserMessageWidget",
         "Нет соединения с сервером: ключи не запрошены. Нажмите «Запросить ключи» ещё раз, когда "
         "соединение восстановится.",
         "No connection to the server: the keys were not requested. Press “Request keys” again "
         "once the connection is back."},
        {"keys sent without the recipient's public key", &T::keyRowsAnswered, "UserMessageWidget",
         "Ключи не отправлены: сервер не прислал открытый ключ получателя.",
         "The keys were not sent: the server did not send the recipient's public key."},
        {"dialog files", &T::dialogFiles, "UserMessageWidget", "Не удалось сохранить файл.",
         "The file could not be saved."},
        {"chat page", &T::chatPage, "ChatWidget", "Идёт запрос ключа у владельца чата",
         "Asking the chat owner for the key"},
        {"chat information", &T::chatInformation, "ChatInfoWidget", "Информация о чате",
         "Chat information"},
        {"chat editor", &T::chatEditor, "ChatEditWidget", "Создание группового чата",
         "New group chat"},
        {"chat saved without a connection", &T::unsavedChat, "ChatEditWidget",
         "Нет соединения с сервером: чат не сохранён. Сохраните его ещё раз, когда соединение "
         "восстановится.",
         "No connection to the server: the chat was not saved. Save it again once the connection "
         "is back."},
        {"self-destruct picker", &T::selfDestructPicker, "Msg_SD_Widget", "Однократно", "Once"},
        {"settings menu", &T::settingsMenu, "SettingsWidget", "Аккаунт", "Account"},
        {"account page", &T::accountPage, "AccountWidget", "Выход", "Log out"},
        {"search code dialogs", &T::searchCodeDialogs, "AccountWidget",
         "Код скопирован в буфер обмена", "Code copied to the clipboard"},
        {"invitation dialogs", &T::invitationDialogs, "AccountWidget",
         "Не удалось отправить приглашение", "The invitation could not be sent"},
        {"security page and sessions", &T::securityPage, "SecurityWidget",
         "Пароль под принуждением", "Duress password"},
        {"language page", &T::languagePage, "ChoiceOfLanguageWidget", "Применить", "Apply"},
        {"calls page and files section", &T::callsPage, "FileSystem::FilesWidget", "Избранные",
         "Favourites"},
        {"file browser", &T::fileBrowser, "FileSystem::FilesWidget", "Подтверждение действий",
         "Please confirm"},
        // The Russian units stand apart from the number.
        {"file sizes", &T::fileSizes, "QObject", "Kb", "Kb", " Кб"},
        {"calls page device lists", &T::callsPage, "CallsSettingsWidget", "Default", "Default",
         "По умолчанию"},
        {"conversation file page", &T::conversationFilePage, "ChatFilesWidget", "Через пробел",
         "Separated by spaces"},
        {"connection alert", &T::connectionAlert, "ConnectionAlertWidget", "Переподключение...",
         "Reconnecting..."},
        {"update alert", &T::updateAlert, "UpdateAlertWidget", "Доступно обновление",
         "An update is available"},
        {"call window", &T::callWindow, "Calls::CallWidget", "Неизвестный", "Unknown"},
        {"group call window", &T::groupCallWindow, "Calls::ChatCallWidget", "Неизвестный чат",
         "Unknown chat"},
        {"PIN screen", &T::pinScreen, "pincode", "Неверный логин или пароль",
         "Incorrect login or password"},
        {"PIN screen password without a connection", &T::offlinePinScreen, "Wnd_PinCode",
         "Нет соединения с сервером: пароль не отправлен. Нажмите «Ок» ещё раз, когда соединение "
         "восстановится.",
         "No connection to the server: the password was not sent. Press “OK” again once the "
         "connection is back."},
        {"PIN screen log-out without a connection", &T::offlinePinScreen, "UnsentNotice",
         "Нет соединения с сервером: выход не выполнен. Выйдите ещё раз, когда соединение "
         "восстановится.",
         "No connection to the server: you were not logged out. Log out again once the "
         "connection is back."},
        {"tray menu and pop-up", &T::tray, "AppSystemTray", "Выход", "Quit"},
        {"mass mailing", &T::massMailing, "MassMailingWidget", "Массовая рассылка", "Mass mailing"},
        {"mass mailing without a connection", &T::unsentMailing,
         "Administration::MassMailingWidget",
         "Нет соединения с сервером: рассылка не отправлена. Отправьте её ещё раз, когда "
         "соединение восстановится.",
         "No connection to the server: the mailing was not sent. Send it again once the "
         "connection is back."},
        {"notes list and entry pages", &T::notesSection, "AccountPage", "Новый аккаунт",
         "New account"},
        {"administration", &T::administration, "UserControl", "Создать пользователя",
         "Create a user"},
        {"administration full view", &T::administrationFullView, "UnitControl", "Создать отдел",
         "Create a unit"},
        // What a page says of an action taken while no account is logged in on a connection.
        {"picture chosen without a connection", &T::offlineAccountPage, "AccountWidget",
         "Нет соединения с сервером: картинка не сохранена. Выберите её ещё раз, когда "
         "соединение восстановится.",
         "No connection to the server: the picture was not saved. Choose it again once the "
         "connection is back."},
        {"log-out without a connection", &T::offlineAccountPage, "UnsentNotice",
         "Нет соединения с сервером: выход не выполнен. Выйдите ещё раз, когда соединение "
         "восстановится.",
         "No connection to the server: you were not logged out. Log out again once the "
         "connection is back."},
        {"invitation without a connection", &T::offlineAccountPage, "EmailForInviteDialog",
         "Приглашение не отправлено. Отправьте его ещё раз, когда соединение восстановится.",
         "The invitation was not sent. Send it again once the connection is back."},
        {"warning without a connection", &T::offlineAccountPage, "UnsentNotice",
         "Нет соединения с сервером", "No connection to the server"},
        {"duress password without a connection", &T::offlineSecurityPage, "SecurityWidget",
         "Нет соединения с сервером: пароль под принуждением не сохранён. Сохраните его ещё "
         "раз, когда соединение восстановится.",
         "No connection to the server: the duress password was not saved. Save it again once the "
         "connection is back."},
        {"group saved without a connection", &T::offlineContactPanel, "ZDGroupDialog",
         "Группа не сохранена. Сохраните её ещё раз, когда соединение восстановится.",
         "The group was not saved. Save it again once the connection is back."},
        {"contact added without a connection", &T::offlineContactPanel, "ContactListWidgetV2",
         "Контакт не добавлен. Добавьте его ещё раз, когда соединение восстановится.",
         "The contact was not added. Add it again once the connection is back."},
        {"file deleted without a connection", &T::offlineFileBrowser, "FileSystem::FilesWidget",
         "Файл не удалён. Удалите его ещё раз, когда соединение восстановится.",
         "The file was not deleted. Delete it again once the connection is back."},
        {"call without a connection", &T::offlineCallWindow, "Calls::CallWidget",
         "Нет соединения с сервером: вызов не начат",
         "No connection to the server: the call was not started"},
        {"vault changed without a connection", &T::offlineVault, "UnsentNotice",
         "Нет соединения с сервером: изменения не сохранены. Повторите, когда соединение "
         "восстановится.",
         "No connection to the server: the changes were not saved. Try again once the connection "
         "is back."},
        {"organisation changed without a connection", &T::offlineOrganisation, "UnsentNotice",
         "Нет соединения с сервером: изменения не сохранены. Повторите, когда соединение "
         "восстановится.",
         "No connection to the server: the changes were not saved. Try again once the connection "
         "is back."},
    };
    return list;
}

void TestLanguages::initTestCase()
{
    // A skip in initTestCase() skips the whole class: without a connection to the test server no
    // window would get past its first page.
    if (!ServerFixture::developmentCaTrusted())
        QSKIP("built with operator CAs: the test server's certificate is not trusted");
    // Has to come before enter() builds a window, as QML screens are loaded with it and look their
    // types up by the registered names.
    Application::registerQmlTypes();
}

void TestLanguages::cleanupTestCase()
{
    // The last session is ended here, while the QApplication of main() still runs, rather than
    // left to the destructors.
    leave();
}

void TestLanguages::walk_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("screen");
    // Language is the outer loop, so the rows of English come first and then those of Russian.
    // Turned round, enter() would take the session down and log in again at each row.
    for (Language language : {English, Russian}) {
        for (int i = 0; i < screens().size(); ++i) {
            const QByteArray name = (language == English ? "English: " : "Russian: ") +
                                    QByteArray(screens().at(i).name);
            QTest::newRow(name.constData()) << int(language) << i;
        }
    }
}

// The failing checks inside enter() and the screen methods return from those methods alone, so
// this function tests after each of them whether it may go on. The texts are judged after the
// whole walk, which lets one run report the faults of several states of a screen together.
void TestLanguages::walk()
{
    QFETCH(int, language);
    QFETCH(int, screen);
    enter(Language(language));
    QVERIFY(window);
    const Screen &row = screens().at(screen);

    Collector collector;
    collector.language = language;
    extraData.clear();
    (this->*row.walk)(collector);
    // Without this the checks below would add a second, misleading message to the failure that
    // already stands, for instance that the screen showed nothing.
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(!collector.shown.isEmpty(), "the screen showed nothing");

    // Setting LANG_DUMP to anything prints every collected text in the form it is judged in,
    // faulty or not, which helps when a row's expected text is not found.
    if (qEnvironmentVariableIsSet("LANG_DUMP"))
        for (const Shown &item : qAsConst(collector.shown))
            qDebug().noquote() << "SHOWN" << item.where << "|" << plain(item.text);
    const QStringList found = faults(collector.shown, Language(language), dataValues());
    QVERIFY2(found.isEmpty(), qPrintable(QLatin1Char('\n') + found.join(QLatin1Char('\n'))));

    // The screen was really reached, and speaks the language it should.
    const QString expected = QString::fromUtf8(
        language == English ? row.english : row.russianShown ? row.russianShown : row.russian);
    // Checked before the search on the screen, to keep two failures apart: here the translation
    // differs from the table, below the translation is right but the screen did not show it.
    QCOMPARE(shown(row.context, row.russian), expected);
    bool seen = false;
    for (const Shown &item : qAsConst(collector.shown))
        seen = seen || plain(item.text).contains(expected);
    // Looks for the text as part of what was shown, so a message with a file name in front or a
    // unit behind its number is found too. Without this a row that ended on the wrong page would
    // pass as long as that page was translated.
    QVERIFY2(seen, qPrintable(QStringLiteral("\"%1\" was not shown").arg(expected)));
}

// Texts the walk cannot reach (balloons, rare errors) still have their translation: no entry is
// left unfinished, the English file holds no Cyrillic and the Russian ones hold Russian.
void TestLanguages::translationFilesAreComplete_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("language");
    QTest::newRow("en.ts") << QStringLiteral("en.ts") << int(English);
    QTest::newRow("ru.ts") << QStringLiteral("ru.ts") << int(Russian);
    QTest::newRow("widgets_ru.ts") << QStringLiteral("widgets_ru.ts") << int(Russian);
}

void TestLanguages::translationFilesAreComplete()
{
    QFETCH(QString, file);
    QFETCH(int, language);
    // The files are read from the source tree and not from the built resources, so the tree has to
    // be there when the test runs.
    QFile ts(QStringLiteral(KORVAIN_TEST_SOURCE_DIR "/../../translations/") + file);
    QVERIFY(ts.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&ts);
    QString context;
    QString source;
    QVector<Shown> translations;
    QStringList unfinished;
    while (!xml.atEnd()) {
        // Only opening tags matter here. In a .ts file the name comes at the head of its context
        // and the source before its translation, so `context` and `source` hold the right values
        // when a translation is met.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            // A finished entry has no type attribute at all. Whatever stands there, "unfinished"
            // as well as the marks for entries whose source is gone, makes the entry count as
            // unfinished.
            const bool finished = xml.attributes().value(QLatin1String("type")).isEmpty();
            // A count's message holds one form per plural form, each a translation of its own.
            QStringList forms;
            QString text;
            // Collects the plain text or the plural forms up to the end of the translation.
            // readElementText() reads through the closing tag of its numerusform, so the first
            // closing tag this loop sees is that of the translation itself.
            while (!xml.atEnd() && xml.readNext() != QXmlStreamReader::EndElement) {
                if (xml.isCharacters())
                    text += xml.text();
                else if (xml.isStartElement() && xml.name() == QLatin1String("numerusform"))
                    forms << xml.readElementText();
            }
            // An entry without plural forms is treated as having one. An empty translation thus
            // gives one empty form and is reported, even if it carries no mark.
            if (forms.isEmpty())
                forms << text;
            for (const QString &form : forms) {
                if (!finished || form.isEmpty())
                    unfinished << context + QStringLiteral(": ") + source;
                translations.append({context + QStringLiteral(": ") + source, form});
            }
        }
    }
    // The loop above also ends on a syntax error, since atEnd() is true then. A file cut off
    // halfway would otherwise pass on the entries before the break.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QVERIFY(!translations.isEmpty());
    QVERIFY2(unfinished.isEmpty(), qPrintable(unfinished.join(QLatin1Char('\n'))));
    // In these files "%1" and "%2" are still waiting for their values, so they are passed as data
    // and taken out before the texts are judged. A "%3" would be reported until it is added here.
    const QStringList found = faults(translations, Language(language),
                                     {QStringLiteral("Korvain"), QStringLiteral("%1"),
                                      QStringLiteral("%2")});
    QVERIFY2(found.isEmpty(), qPrintable(QLatin1Char('\n') + found.join(QLatin1Char('\n'))));
}

// The catalogue of server errors carries both languages itself and follows the interface
// language, for every code.
void TestLanguages::serverErrorsFollowTheLanguage_data()
{
    QTest::addColumn<int>("language");
    QTest::newRow("English") << int(English);
    QTest::newRow("Russian") << int(Russian);
}

void TestLanguages::serverErrorsFollowTheLanguage()
{
    QFETCH(int, language);
    // The session is needed for the translators and the language setting alone; the server is not
    // asked for the errors.
    enter(Language(language));
    QVERIFY(!serverErrors.empty());
    QVector<Shown> texts;
    // For each code the object's text, the free function and the catalogue entry must agree, so
    // neither path can fall back to the other language for a single code.
    for (const auto &entry : serverErrors) {
        const ServerError error(entry.first);
        const QString where = QString::number(entry.first);
        QCOMPARE(ServerError::languageCode(),
                 language == English ? QStringLiteral("en") : QStringLiteral("ru"));
        QCOMPARE(error.text(), language == English ? entry.second.enText : entry.second.ruText);
        QCOMPARE(serverErrorText(entry.first), error.text());
        texts.append({where, error.title()});
        texts.append({where, error.text()});
    }
    // No data is passed: the catalogue's texts have to stand on their own, without names or
    // addresses in them to be excused.
    const QStringList found = faults(texts, Language(language), {});
    QVERIFY2(found.isEmpty(), qPrintable(QLatin1Char('\n') + found.join(QLatin1Char('\n'))));
}

// ---- the session of one language ----

void TestLanguages::enter(Language language)
{
    // Both halves are needed. `current` is set before the window is built, so if a step in between
    // fails, the next row finds the language right but no window, and starts afresh instead of
    // using half a session.
    if (current == language && window)
        return;
    leave();
    current = language;
    KorvainSettings::Settings *settings = KorvainSettings::Settings::instance();
    // Must be set before the Application is made. Changing it later would alter the stored setting
    // but not the translators of this session.
    settings->setLanguage(language == English ? QStringLiteral("English")
                                              : QStringLiteral("Russian"));
    // Its constructor installs the translators the setting asks for.
    const QString workingDirectory = QDir::currentPath();
    // The working directory is put back afterwards, so the rows go on in the folder main() chose
    // whatever the constructor does to it.
    application = std::make_unique<Application>();
    QDir::setCurrent(workingDirectory);

    server = new KorvainTestServer(this);
    QString error;
    // The fixture is loaded and the protocol switched on before the window exists, as the window
    // connects by itself as soon as it can.
    QVERIFY2(server->state().load(fixturePath(), &error), qPrintable(error));
    QVERIFY(server->listen());
    server->setSpeaksProtocol(true);
    settings->addServer(server->address());
    // The window takes this address for its first connection, so both settings precede its
    // construction. The list holds the bare address, the last connected server has the scheme in
    // front.
    settings->setLastConnectedServer(QStringLiteral("wss://") + server->address());

    window = std::make_unique<MainWindow>();
    window->resize(1000, 760);
    window->show();
    // The process's first connection reads the platform's CA store (some 300 certificates) on
    // this thread before it opens the socket, which takes a while under the sanitizers on a
    // loaded machine. Later languages connect without it.
    QVERIFY(QTest::qWaitFor([this] { return window->currentPage() == window->authorisationPage(); },
                            120000));
}

// Takes the session down in the reverse order of enter(). The answerers go first, because a row
// that failed may have left one that points at its own locals. On the very first call there is
// nothing to take down and the steps have no effect.
void TestLanguages::leave()
{
    ModalHooks::setDialogAnswerer({});
    ModalHooks::setMenuAnswerer({});
    if (server)
        ServerSession::finish(server);
    window.reset();
    // Objects given to deleteLater() are normally deleted when control is back in the event loop.
    // Sending the events now gets them deleted while the Application still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    application.reset();
    current = -1;
}

// For the rows before the log-in. It does not log out: with a session present it answers false,
// and the row fails instead of disturbing those after it. A page other than the log-in page is
// left through a new connection.
bool TestLanguages::ensureAuthorisationPage()
{
    if (window->sessionState() != MainWindow::NotLoggedIn)
        return false;
    // Rows that leave the log-in page take the connection with them or leave it to another
    // server: a new one greets with "auth" and brings the page back.
    if (window->currentPage() == window->authorisationPage())
        return true;
    WSClient::instance()->start(server->address());
    return QTest::qWaitFor(
        [this] { return window->currentPage() == window->authorisationPage(); }, 20000);
}

// Logs in the first time it is called in a session and returns at once for the rows after that. It
// also goes by way of the log-in page, so it works after a row that lost the connection before a
// log-in.
bool TestLanguages::ensureLoggedIn()
{
    if (window->sessionState() == MainWindow::ApplicationShown && window->applicationPage())
        return true;
    if (!ensureAuthorisationPage())
        return false;
    // Sends the page's own signal instead of typing, as typing and its checks have a row of their
    // own in logIn().
    emit window->authorisationPage()->loginData(QStringLiteral("olga"),
                                                QStringLiteral("olga-data-1"));
    // The page can be in front before the contacts have arrived. Contact 1003, used by several
    // rows, serves as the sign that the list is there.
    return QTest::qWaitFor(
        [this] {
            return window->sessionState() == MainWindow::ApplicationShown &&
                   window->applicationPage() &&
                   window->currentPage() == window->applicationPage() &&
                   ContactList::instance()->findUser(1003);
        },
        20000);
}

// Gathers what may stand on a screen in either script without being a fault. walk() calls it after
// the row, when the server address, the session and the row's own additions are known.
QStringList TestLanguages::dataValues() const
{
    QFile file(fixturePath());
    file.open(QIODevice::ReadOnly);
    QStringList values;
    strings(QJsonDocument::fromJson(file.readAll()).object(), &values);
    // The loop runs over a copy because `values` grows inside it. Contact icons paint initials
    // instead of the name, and those two letters would look like an untranslated word.
    const QStringList fixtureValues = values;
    for (const QString &value : fixtureValues) {
        const QString initials = ZdIconWidget::initialsOf(value);
        if (!initials.isEmpty())
            values << initials;
    }
    // Language names are written in their own language, in either interface.
    values << QStringLiteral("Русский") << QStringLiteral("English");
    // The product's name is a name in either language.
    values << QStringLiteral("Korvain");
    values << KorvainSettings::Settings::instance()->servers();
    // Folders and files, as the file dialog lists them.
    values << QDir::homePath() << QDir::homePath().split(QLatin1Char('/'));
    values << QStringLiteral("wss://") + server->address() << server->address()
           << KorvainSettings::Settings::instance()->sessionId()
           << QCoreApplication::applicationVersion() << extraData;
    values.removeAll(QString());
    return values;
}

// Searches the source model and maps the hit to the view's proxy. The result is invalid both when
// there is no such row and when the proxy filters it out, so isValid() can be read as "shown". The
// kind is needed beside the id, as headers, contacts, chats and found users are rows of one model.
QModelIndex TestLanguages::shownRow(int kind, int id) const
{
    QListView *view = panel()->findChild<QListView *>();
    auto *proxy = qobject_cast<QSortFilterProxyModel *>(view->model());
    if (!proxy)
        return {};
    const QAbstractItemModel *model = proxy->sourceModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (index.data(CLWv2Role::Kind).toInt() == kind && index.data(CLWv2Role::Id).toInt() == id)
            return proxy->mapFromSource(index);
    }
    return {};
}

// The row is scrolled into view first, because its rectangle is given in viewport coordinates and
// would otherwise lie outside. sendEvent() delivers at once: the menu has been opened and answered
// by Modals when this returns, so the callers can compare the counts without waiting.
void TestLanguages::rightClick(const QModelIndex &index)
{
    QListView *view = panel()->findChild<QListView *>();
    view->scrollTo(index);
    QContextMenuEvent event(QContextMenuEvent::Mouse, view->visualRect(index).center(),
                            view->viewport()->mapToGlobal(view->visualRect(index).center()));
    QApplication::sendEvent(view->viewport(), &event);
}

// Takes the title in the interface language, hence the shown() at the calls. A missing section
// fails the row, but the calling method runs on until its next check.
void TestLanguages::showSection(const QString &title)
{
    QVERIFY2(ServerSession::showSection(*window, title),
             qPrintable(QStringLiteral("no section \"%1\"").arg(title)));
}

// Opens the settings section, switches to a page by its menu button and returns the visible widget
// of that class, or null. The class is given by name, so it must match the meta-object's, and the
// callers cast and verify.
QWidget *TestLanguages::settingsPage(const char *menuButton, const char *pageClass)
{
    showSection(shown("QObject", "Настройки"));
    auto *button = child<QPushButton>(window.get(), menuButton);
    if (!button)
        return nullptr;
    // The button is clicked only if its page is not the chosen one already; the page may still be
    // open from an earlier row.
    if (!button->isChecked())
        button->click();
    for (QWidget *page : window->findChildren<QWidget *>()) {
        if (page->inherits(pageClass) && page->isVisible())
            return page;
    }
    return nullptr;
}

// ---- the screens ----

void TestLanguages::serverSelector(Collector &c)
{
    // Leaves the selector in front. The next row that needs the log-in page gets it back through
    // ensureAuthorisationPage().
    QVERIFY(window->sessionState() == MainWindow::NotLoggedIn);
    window->showServerSelector();
    c.widget(window.get(), QStringLiteral("server selector"));
}

void TestLanguages::refusedConnection(Collector &c)
{
    // A port nobody listens on any more, then a server that drops the handshake.
    QTcpServer probe;
    // Listening for a moment gets a port number from the system that is free; once the probe is
    // closed a connection to it is refused.
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const QString closedPort = QStringLiteral("127.0.0.1:%1").arg(probe.serverPort());
    probe.close();
    KorvainTestServer dropping;
    dropping.setRejectHandshakes(true);
    QVERIFY(dropping.listen());

    ServerSelector *selector = window->serverSelector();
    auto *error = child<QLabel>(selector, "errorLabel");
    for (const QString &address : {closedPort, dropping.address()}) {
        window->showServerSelector();
        // Both addresses end with a message in the same label. Emptied first, it cannot satisfy
        // the wait of the second round with the text of the first.
        error->clear();
        emit selector->connectToServer(address);
        // The connection attempt's page, before the refusal arrives.
        c.widget(window.get(), QStringLiteral("connecting"));
        QVERIFY(QTest::qWaitFor(
            [&] { return window->currentPage() == selector && !error->text().isEmpty(); },
            20000));
        c.widget(window.get(), QStringLiteral("server selector after a refusal"));
        extraData << address;
    }
    // The attempts have replaced the connection to the fixture server, so it is made again here
    // for the rows that follow.
    QVERIFY(ensureAuthorisationPage());
}

void TestLanguages::stalledServer(Collector &c)
{
    // Takes the connection and never answers TLS.
    KorvainTestServer silent;
    QVERIFY(silent.listen());
    silent.setSilence(KorvainTestServer::Silence::BeforeTls);
    // With no time allowed for connecting, the attempt is given up without the usual 20 s. The
    // silent server makes sure that it cannot succeed in the meantime.
    WSClient::instance()->setConnectTimeout(0);

    window->showServerSelector();
    ServerSelector *selector = window->serverSelector();
    emit selector->connectToServer(silent.address());
    extraData << silent.address();
    auto *error = child<QLabel>(selector, "errorLabel");
    // The outcome is kept and checked after the timeout has been put back. A QVERIFY here would
    // leave the function early and make the following rows' connections time out at once.
    const bool reported = QTest::qWaitFor(
        [&] { return window->currentPage() == selector && !error->text().isEmpty(); }, 20000);
    WSClient::instance()->setConnectTimeout(20000);
    QVERIFY(reported);
    c.widget(window.get(), QStringLiteral("server selector after a stall"));
    QVERIFY(ensureAuthorisationPage());
}

void TestLanguages::serverEditor(Collector &c)
{
    window->showServerEditor();
    QWidget *editor = window->currentPage();
    c.widget(window.get(), QStringLiteral("server editor"));

    Modals modals(c);
    child<QPushButton>(editor, "addServerButton")->click();
    auto *list = child<QListWidget>(editor, "serversListWidget");
    QVERIFY(list->count() > 0);
    // Editing and deleting work on the current row, so one is chosen. The default answers reject
    // the edit and say No to the deletion, which leaves the fixture server in the list.
    list->setCurrentRow(0);
    child<QPushButton>(editor, "editServerButton")->click();
    child<QPushButton>(editor, "deleteServerButton")->click();
    // One dialog for each of the three buttons: add, edit and delete.
    QCOMPARE(modals.dialogs, 3);
    QVERIFY(ensureAuthorisationPage());
}

void TestLanguages::logIn(Collector &c)
{
    QVERIFY(ensureAuthorisationPage());
    Wnd_Auth *page = window->authorisationPage();
    c.widget(window.get(), QStringLiteral("log-in"));

    auto *login = child<QLineEdit>(page, "loginEdit");
    auto *password = child<QLineEdit>(page, "passwdEdit");
    auto *enter = child<QPushButton>(page, "entranceButton");
    auto *error = child<QLabel>(page, "errLabel");
    // Three refusals in turn: no login, a login without a password, and a wrong password. The
    // first two are read straight after the click; the third is the server's and has to be waited
    // for.
    login->clear();
    password->clear();
    enter->click();
    c.widget(window.get(), QStringLiteral("log-in without a login"));
    login->setText(QStringLiteral("olga"));
    enter->click();
    c.widget(window.get(), QStringLiteral("log-in without a password"));

    // The server refuses a wrong password.
    password->setText(QStringLiteral("wrong-data-password"));
    error->clear();
    enter->click();
    // Waits for the page as well as the text, since another page may stand in front while the
    // answer is on its way.
    QVERIFY(QTest::qWaitFor(
        [&] {
            return window->currentPage() == page &&
                   error->text() == shown("WSClient", "Неправильный логин или пароль");
        },
        20000));
    c.widget(window.get(), QStringLiteral("log-in refused"));
}

void TestLanguages::logInTimedOut(Collector &c)
{
    // The server keeps its answer to the log-in: the alert says why the connection ended, and
    // the log-in page after its reconnect says it too.
    QVERIFY(ensureAuthorisationPage());
    WSClient *client = WSClient::instance();
    // A log-in may take 300 ms now, and the server is told to hold its answer back, so the limit
    // is certain to be reached. The spy is set up before the log-in is sent, or a quick time-out
    // could be missed.
    client->setLoginTimeout(300);
    server->holdReplies(QStringLiteral("login"));
    QSignalSpy timedOut(client, &WSClient::loginTimedOut);
    emit window->authorisationPage()->loginData(QStringLiteral("olga"),
                                                QStringLiteral("olga-data-1"));
    const bool ended = timedOut.wait(20000);
    // The limit and the server's answers are restored before the result is checked, so that a
    // failure here does not spoil the log-in of later rows.
    client->setLoginTimeout(60000);
    server->holdReplies(QStringLiteral("login"), false);
    server->takeHeldReplies(QStringLiteral("login"));
    QVERIFY(ended);
    auto *alert = window->findChild<ConnectionAlertWidget *>();
    QVERIFY(alert && alert->isVisible());
    c.widget(window.get(), QStringLiteral("log-in that took too long"));
    // Called by name through the meta-object, as the button's click would call it.
    QMetaObject::invokeMethod(alert, "reconnectButtonClicked");
    QVERIFY(QTest::qWaitFor(
        [&] {
            return window->currentPage() == window->authorisationPage() && !alert->isVisible();
        },
        20000));
    c.widget(window.get(), QStringLiteral("log-in page after it took too long"));
}

void TestLanguages::passwordReset(Collector &c)
{
    QVERIFY(ensureAuthorisationPage());
    child<QPushButton>(window->authorisationPage(), "forgotButton")->click();
    auto *page = qobject_cast<Wnd_ResetPwd *>(window->currentPage());
    QVERIFY(page);
    c.widget(window.get(), QStringLiteral("password reset"));
    child<QPushButton>(page, "sendCode")->click();
    c.widget(window.get(), QStringLiteral("password reset without an address"));
    // The server's answers are handed to the page directly here and below, so no mail or code is
    // involved. An answer of true is what moves the page on to the form for the new password.
    page->onPasswordResetRequestResult(false);
    c.widget(window.get(), QStringLiteral("password reset refused"));

    page->onPasswordResetRequestResult(true);
    c.widget(window.get(), QStringLiteral("new password"));
    auto *save = child<QPushButton>(page, "savePass");
    save->click();
    c.widget(window.get(), QStringLiteral("new password, fields empty"));
    child<QLineEdit>(page, "codeEdit")->setText(QStringLiteral("123456"));
    child<QLineEdit>(page, "passwdEdit")->setText(QStringLiteral("short"));
    child<QLineEdit>(page, "confirmEdit")->setText(QStringLiteral("short"));
    save->click();
    c.widget(window.get(), QStringLiteral("new password too short"));
    // Changes one field alone: the password is now long enough while the confirmation still reads
    // "short", so the next click gets to the check that the two agree.
    child<QLineEdit>(page, "passwdEdit")->setText(QStringLiteral("Long-enough-1"));
    save->click();
    c.widget(window.get(), QStringLiteral("new passwords differ"));
    page->onPasswordResetResult(false);
    c.widget(window.get(), QStringLiteral("new password refused"));
    child<QPushButton>(page, "cancel")->click();
    QCOMPARE(window->currentPage(), window->authorisationPage());
}

void TestLanguages::registrationCode(Collector &c)
{
    QVERIFY(ensureAuthorisationPage());
    child<QPushButton>(window->authorisationPage(), "regButton")->click();
    auto *page = qobject_cast<Wnd_RegistrationCode *>(window->currentPage());
    QVERIFY(page);
    c.widget(window.get(), QStringLiteral("registration code"));
    auto *code = child<QLineEdit>(page, "codeEdit");
    auto *next = child<QPushButton>(page, "next");
    code->setText(QStringLiteral("SHORT"));
    next->click();
    c.widget(window.get(), QStringLiteral("registration code too short"));
    // One character more than the page's own limit, so the test follows if the limit changes.
    code->setText(QString(Wnd_RegistrationCode::maxCodeLength + 1, QLatin1Char('A')));
    next->click();
    c.widget(window.get(), QStringLiteral("registration code too long"));
    // The field paints what was typed in it. In the Russian interface these codes are Latin words
    // without Cyrillic and would be reported if they were not listed as data.
    extraData << QStringLiteral("SHORT") << code->text();

    // The server knows no such code.
    code->setText(QStringLiteral("DATAWRONGCODE1"));
    next->click();
    auto *error = child<QLabel>(page, "error");
    QVERIFY(QTest::qWaitFor(
        [&] {
            return window->currentPage() == page &&
                   error->text() == shown("Wnd_RegistrationCode", "Неверный код регистрации!");
        },
        20000));
    c.widget(window.get(), QStringLiteral("registration code refused"));
    extraData << QStringLiteral("DATAWRONGCODE1");
}

void TestLanguages::registration(Collector &c)
{
    QVERIFY(ensureAuthorisationPage());
    child<QPushButton>(window->authorisationPage(), "regButton")->click();
    auto *codePage = qobject_cast<Wnd_RegistrationCode *>(window->currentPage());
    QVERIFY(codePage);
    child<QLineEdit>(codePage, "codeEdit")->setText(QStringLiteral("DATAREGCODE0001"));
    child<QPushButton>(codePage, "next")->click();
    // The code goes to the server, and the registration page appears once it has been accepted.
    QVERIFY(QTest::qWaitFor(
        [this] { return qobject_cast<Wnd_Registration *>(window->currentPage()); }, 20000));
    auto *page = qobject_cast<Wnd_Registration *>(window->currentPage());
    c.widget(window.get(), QStringLiteral("registration"));

    auto *name = child<QLineEdit>(page, "name");
    auto *login = child<QLineEdit>(page, "login");
    auto *password = child<QLineEdit>(page, "pwd");
    auto *confirmation = child<QLineEdit>(page, "pwdConfirm");
    auto *submit = child<QPushButton>(page, "regBtn");
    struct Step {
        const char *name;
        const char *login;
        const char *password;
        const char *confirmation;
    };
    // Each one stops at another check.
    const Step steps[] = {{"", "", "", ""},
                          {"Data Name", "", "", ""},
                          {"Data Name", "datalogin", "one", "two"},
                          {"Data Name", "datalogin", "short", "short"},
                          {"Data Name", "datalogin", "Long enough ü1", "Long enough ü1"}};
    for (const Step &step : steps) {
        name->setText(QString::fromLatin1(step.name));
        login->setText(QString::fromLatin1(step.login));
        password->setText(QString::fromLatin1(step.password));
        confirmation->setText(QString::fromLatin1(step.confirmation));
        submit->click();
        c.widget(window.get(), QStringLiteral("registration refused locally"));
    }
    extraData << QStringLiteral("Data Name") << QStringLiteral("datalogin")
              << QStringLiteral("Long enough ü1");
    for (const char *field : {"login", "email", "password", "name", "invited_by"}) {
        // Emptied for each field, so the text read is the answer to this refusal and not one left
        // from the field before.
        child<QLabel>(page, "errorLabel")->clear();
        page->onRegistrationFailed({QString::fromLatin1(field)});
        c.widget(window.get(), QStringLiteral("registration refused by the server"));
    }
    child<QPushButton>(page, "cancelBtn")->click();
    QCOMPARE(window->currentPage(), window->authorisationPage());

    // The log-in page after a registration went through.
    window->authorisationPage()->showRegistered(QStringLiteral("datalogin"));
    c.widget(window.get(), QStringLiteral("registered"));
    // The log-in page is used again by the rows after this, which should find neither the notice
    // nor the login in it.
    window->authorisationPage()->clearFields();
    window->authorisationPage()->clearLogin();
}

void TestLanguages::loading(Collector &c)
{
    QVERIFY(ensureAuthorisationPage());
    window->showLoading();
    c.widget(window.get(), QStringLiteral("loading"));
    // The connection attempt's loading page has a button to give up.
    window->showLoadingWithDisconnectButton();
    c.widget(window.get(), QStringLiteral("connecting"));
    window->showAuthorisation();
}

void TestLanguages::applicationArea(Collector &c)
{
    QVERIFY(ensureLoggedIn());
    AppSectionController *controller = window->applicationPage()->sectionController();
    // In Qt 5 the list property holds its accessors as function pointers that take the property
    // itself, hence the unusual calls below.
    QQmlListProperty<AppSectionInfo> sections = controller->list();
    QVERIFY(sections.count(&sections) > 0);
    for (int i = 0; i < sections.count(&sections); ++i) {
        AppSectionInfo *info = sections.at(&sections, i);
        if (!info->visible())
            continue;
        controller->setCurrent(info->id());
        // Added by hand because the walk through a QML screen reads the properties text,
        // placeholderText and title, and this tool tip is none of them.
        c.add(QStringLiteral("section tool tip"), info->tooltip());
        c.widget(window.get(), QStringLiteral("section ") + info->title());
    }
    controller->setCurrent(window->applicationPage()->chatsId());
    c.widget(window.get(), QStringLiteral("chats"));
}

void TestLanguages::contactTabs(Collector &c)
{
    QVERIFY(ensureLoggedIn());
    window->applicationPage()->sectionController()->setCurrent(
        window->applicationPage()->contactsId());
    child<QToolButton>(panel(), "contacts_btn")->click();
    c.widget(window.get(), QStringLiteral("contacts"));
    child<QToolButton>(panel(), "groups_btn")->click();
    // View mode 1 is the group view. The panel stays in it, so a row that needs the plain contact
    // list clicks contacts_btn first.
    QCOMPARE(panel()->viewMode(), 1);
    c.widget(window.get(), QStringLiteral("groups"));
}

void TestLanguages::contactMenus(Collector &c)
{
    QVERIFY(ensureLoggedIn());
    window->applicationPage()->sectionController()->setCurrent(
        window->applicationPage()->contactsId());
    child<QToolButton>(panel(), "contacts_btn")->click();
    Modals modals(c);
    // Deleting asks first; the answer is no.
    modals.chooseEntry = shown("ContactListWidgetV2", "Удалить");
    rightClick(shownRow(CLWv2RowKind::Contact, 1002));
    QCOMPARE(modals.menus, 1);
    QCOMPARE(modals.dialogs, 1);
    // A contact who has not authorised us yet offers the request.
    modals.chooseEntry.clear();
    rightClick(shownRow(CLWv2RowKind::Contact, 1003));
    QCOMPARE(modals.menus, 2);
}

void TestLanguages::groupMenuAndDialogs(Collector &c)
{
    QVERIFY(ensureLoggedIn());
    window->applicationPage()->sectionController()->setCurrent(
        window->applicationPage()->contactsId());
    child<QToolButton>(panel(), "groups_btn")->click();
    Modals modals(c);
    // The group dialog's name field has a context menu of its own.
    modals.onDialog = [](QDialog &dialog, Collector &) {
        // The same hook sees the deletion question, which has no such field, so the search finds
        // nothing there and the hook does nothing.
        if (auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("groupNameEdit"))) {
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                    edit->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(edit, &event);
        }
    };
    modals.chooseEntry = shown("ContactListWidgetV2", "Удалить");
    rightClick(shownRow(CLWv2RowKind::GroupHeader, 1));
    modals.chooseEntry = shown("ContactListWidgetV2", "Изменить");
    rightClick(shownRow(CLWv2RowKind::GroupHeader, 2));
    // Three menus: one for each of the two groups and the one of the name field inside the edit
    // dialog. Two dialogs: the deletion question and the edit dialog. The new group below adds one
    // of each.
    QCOMPARE(modals.menus, 3);
    QCOMPARE(modals.dialogs, 2);

    // A new group, from the button over the list.
    emit panel()->sgCreateGroupEditBox();
    QCOMPARE(modals.dialogs, 3);
    QCOMPARE(modals.menus, 4);
}

void TestLanguages::chatMenus(Collector &c)
{
    QVERIFY(ensureLoggedIn());
    window->applicationPage()->sectionController()->setCurrent(
        window->applicationPage()->chatsId());
    // The rows of the chats section may come in after the section is opened; this chat stands for
    // the rest.
    QTRY_VERIFY(shownRow(CLWv2RowKind::Chat, 5002).isValid());
    Modals modals(c);
    // The own account's Favourites row, an own chat, somebody else's chat and a contact.
    rightClick(shownRow(CLWv2RowKind::Contact, 1001));
    modals.chooseEntry = shown("ContactListWidgetV2", "Удалить чат");
    rightClick(shownRow(CLWv2RowKind::Chat, 5001));
    modals.chooseEntry = shown("ContactListWidgetV2", "Очистить переписку");
    rightClick(shownRow(CLWv2RowKind::Chat, 5002));
    rightClick(shownRow(CLWv2RowKind::Contact, 1002));
    // Four right clicks, four menus. The first is made before an entry is chosen and opens nothing
    // more. The others lead to a question each, and the last one uses the choice set for the chat
    // before it. All are answered No, so chat 5001 is still there for unsavedChat().
    QCOMPARE(modals.menus, 4);
    QCOMPARE(modals.dialogs, 3);
    c.widget(window.get(), QStringLiteral("chats"));
}

void TestLanguages::findInDirectory()
{
    window->applicationPage()->sectionController()->setCurrent(
        window->applicationPage()->contactsId());
    // The text makes the panel ask the server, and the row for user 1004 appears with the answer.
    // The caller has to empty the field when it is done, or the panel goes on showing results to
    // the rows after it.
    child<QLineEdit>(panel(), "search_line_edit")->setText(QStringLiteral("dat"));
    extraData << QStringLiteral("dat");
    QVERIFY(QTest::qWaitFor(
        [this] { return shownRow(CLWv2RowKind::FoundUser, 1004).isValid(); }, 20000));
}

void TestLanguages::clickFoundUser()
{
    QListView *view = panel()->findChild<QListView *>();
    const QModelIndex found = shownRow(CLWv2RowKind::FoundUser, 1004);
    view->scrollTo(found);
    // A real click on the row's centre, after scrolling it into view. What it opens may come
    // later, so a caller that is offline waits for the dialogs.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(found).center());
}

void TestLanguages::searchResults(Collector &c)
{
    QVERIFY(ensureLoggedIn());
    findInDirectory();
    c.widget(window.get(), QStringLiteral("search results"));
    Modals modals(c);
    rightClick(shownRow(CLWv2RowKind::FoundUser, 1004));
    QCOMPARE(modals.menus, 1);
    // A click on a found user asks whether to add it; the answer is no.
    clickFoundUser();
    QCOMPARE(modals.dialogs, 1);
    child<QLineEdit>(panel(), "search_line_edit")->clear();
}

void TestLanguages::subscriptionDialog(Collector &c)
{
    SubscribeRequestDialog dialog(window.get());
    dialog.show();
    c.widget(&dialog, QStringLiteral("subscription request"));
    // Created after the dialog was read. The dialog itself is shown without blocking, so just the
    // warning about the length goes through the answerer and is counted.
    Modals modals(c);
    // Too long a message is cut with a warning.
    dialog.findChild<QPlainTextEdit *>()->setPlainText(QString(5000, QLatin1Char('x')));
    QCOMPARE(modals.dialogs, 1);
}

void TestLanguages::contactSelection(Collector &c)
{
    // A part of other screens, never a window of its own.
    QWidget host;
    auto *selection = new ContactSelectionWidget(&host);
    host.resize(400, 300);
    host.show();
    c.widget(selection, QStringLiteral("contact selection"));
}

void TestLanguages::dialogPage(Collector &c)
{
    // A contact that has not authorised the account: the footer says so.
    ZD_User contact(QJsonObject{{"id", 4242}, {"name", "Pavel Data"}, {"auth", "undefined"}});
    QWidget host;
    auto *page = shownInHost(host, new UserMessageWidget(&contact, &host));
    c.widget(page, QStringLiteral("dialog"));
    Modals modals(c);
    QTest::mouseClick(child<QWidget>(page, "btn_combo_box"), Qt::LeftButton);
    QCOMPARE(modals.menus, 1);
    QTest::mouseClick(child<QWidget>(page, "call_btn"), Qt::LeftButton);
    QCOMPARE(modals.dialogs, 1);
}

void TestLanguages::unsentText(Collector &c)
{
    // Typed and sent while the connection is down: the text stays, the page says why.
    ZD_User contact(QJsonObject{{"id", 4243}, {"name", "Pavel Data"}, {"auth", "authed"}});
    QWidget host;
    auto *page = shownInHost(host, new UserMessageWidget(&contact, &host));
    // The client is taken as offline while its real connection stays up. That makes the state
    // immediate and needs no reconnecting afterwards; std::nullopt gives the decision back to the
    // real connection. The notice stays on the page, so it can be read after that.
    WSClient::instance()->overrideOnline(false);
    page->textField()->setPlainText(QStringLiteral("Pavel Data"));
    page->sendMessageEnter();
    WSClient::instance()->overrideOnline(std::nullopt);
    c.widget(page, QStringLiteral("dialog"));
}

void TestLanguages::unsentFiles(Collector &c)
{
    // Sent and dropped while the connection is down: nothing is uploaded, the page says so,
    // naming the one file sent.
    ZD_User contact(QJsonObject{{"id", 4244}, {"name", "Pavel Data"}, {"auth", "authed"}});
    QWidget host;
    auto *page = shownInHost(host, new UserMessageWidget(&contact, &host));
    QTemporaryDir folder;
    QList<QUrl> urls;
    for (const QString &name : {QStringLiteral("plan.pdf"), QStringLiteral("data.txt")}) {
        QFile file(folder.filePath(name));
        // The files are real, so that the missing connection is the reason for the refusal. Each
        // is closed, and its bytes written out, when its QFile goes at the end of the round.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("data") == 4);
        urls << QUrl::fromLocalFile(file.fileName());
    }
    extraData << QStringLiteral("plan.pdf") << QStringLiteral("data.txt");
    WSClient::instance()->overrideOnline(false);
    page->sendFileByPath(urls.first().toLocalFile());
    c.widget(page, QStringLiteral("dialog, a file sent"));
    QMimeData data;
    data.setUrls(urls);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // QObject declares event() public, and the call is virtual, so the cast reaches the page's own
    // handler even if the page's class does not offer it publicly. The drop arrives without a drag
    // having entered first.
    static_cast<QObject *>(page)->event(&drop);
    WSClient::instance()->overrideOnline(std::nullopt);
    c.widget(page, QStringLiteral("dialog, files dropped"));
}

void TestLanguages::unsavedFavourite(Collector &c)
{
    // A text saved to the favourites while the connection is down: the page says so.
    ZD_User contact(QJsonObject{{"id", 4244}, {"name", "Pavel Data"}, {"auth", "authed"}});
    QWidget host;
    auto *page = shownInHost(host, new UserMessageWidget(&contact, &host));
    WSClient::instance()->overrideOnline(false);
    page->saveToFavorites(QStringLiteral("Pavel Data"));
    WSClient::instance()->overrideOnline(std::nullopt);
    c.widget(page, QStringLiteral("dialog"));
}

void TestLanguages::openedOffline(Collector &c)
{
    // A conversation opened while the connection is down: in front, waiting for its history.
    ZD_User contact(QJsonObject{{"id", 4245}, {"name", "Pavel Data"}, {"auth", "authed"}});
    QWidget host;
    // This `window` is the conversation window and hides the member of the same name for the rest
    // of the function.
    auto *window = shownInHost(host, new Wnd_MsgHistory(&host));
    WSClient::instance()->overrideOnline(false);
    window->openChat(&contact, true);
    WSClient::instance()->overrideOnline(std::nullopt);
    QCOMPARE(window->currentConversation(), &contact);
    c.widget(window, QStringLiteral("conversations"));
}

void TestLanguages::rowsAnsweredOffline(Collector &c)
{
    // A contact's request answered and his self-destructing message asked for while the
    // connection is down: both rows stay as they were, the page says why.
    ZD_User contact(QJsonObject{{"id", 4246}, {"name", "Pavel Data"}, {"auth", "temporary"}});
    QWidget host;
    auto *page = shownInHost(host, new UserMessageWidget(&contact, &host));
    const QDateTime now = QDateTime::currentDateTime();
    page->chatView()->addMessage(new SystemSubscribeRequestMessage(1, now, false));
    page->chatView()->addMessage(new UserSdMessage(2, now, false, 4246, "Pavel Data", QString(), 30,
                                                   false, false, QPixmap()));
    // Looks the button up each time it is called, so it also tells whether the row still offers
    // it.
    const auto button = [page](const char *context, const char *text) {
        return historyButton(page->chatView(), context, text);
    };
    // The history builds its rows after the messages were added, so both buttons are waited for
    // before the connection is taken away.
    QTRY_VERIFY(button("QObject", "Авторизовать") && button("UserSdMessage", "Показать"));
    WSClient::instance()->overrideOnline(false);
    QTest::mouseClick(button("QObject", "Авторизовать"), Qt::LeftButton);
    c.widget(page, QStringLiteral("dialog, request answered"));
    QTest::mouseClick(button("UserSdMessage", "Показать"), Qt::LeftButton);
    WSClient::instance()->overrideOnline(std::nullopt);
    c.widget(page, QStringLiteral("dialog, message asked for"));
}

void TestLanguages::keyRowsAnswered(Collector &c)
{
    // A contact asks for the dialog's keys and a message of his can't be decrypted: keys sent and
    // asked for while the connection is down, then sent while his public key does not come. The
    // rows stay as they were, the page says why.
    ZD_User contact(QJsonObject{{"id", 4247}, {"name", "Pavel Data"}, {"auth", "authed"}});
    QWidget host;
    auto *page = shownInHost(host, new UserMessageWidget(&contact, &host));
    const QDateTime now = QDateTime::currentDateTime();
    page->chatView()->addMessage(
        new SystemGkRequestMessage(1, now, false, true, 4247, "Pavel Data"));
    page->chatView()->addMessage(new SystemUndecryptedMessage(2, now));
    const auto button = [page](const char *context, const char *text) {
        return historyButton(page->chatView(), context, text);
    };
    QTRY_VERIFY(button("QObject", "Отправить ключи") &&
                button("SystemUndecryptedMessage", "Запросить ключи"));
    WSClient::instance()->overrideOnline(false);
    QTest::mouseClick(button("QObject", "Отправить ключи"), Qt::LeftButton);
    c.widget(page, QStringLiteral("dialog, keys sent"));
    QTest::mouseClick(button("SystemUndecryptedMessage", "Запросить ключи"), Qt::LeftButton);
    c.widget(page, QStringLiteral("dialog, keys asked for"));
    // Online, his public key asked for goes unanswered.
    WSClient::instance()->overrideOnline(true);
    ZD_Crypt::instance()->setKeyReplyTimeout(10);
    QTest::mouseClick(button("QObject", "Отправить ключи"), Qt::LeftButton);
    auto *notice = page->findChild<QLabel *>(QStringLiteral("key_notice"));
    QTRY_COMPARE(notice->text(), shown("UserMessageWidget", "Ключи не отправлены: сервер не "
                                                            "прислал открытый ключ получателя."));
    // The button has to come back, which shows that the row can be answered again. The waiting
    // time and the connection state are put back just after.
    QTRY_VERIFY(button("QObject", "Отправить ключи"));
    ZD_Crypt::instance()->setKeyReplyTimeout(ZD_Crypt::DefaultKeyReplyTimeout);
    WSClient::instance()->overrideOnline(std::nullopt);
    c.widget(page, QStringLiteral("dialog, no public key"));
}

void TestLanguages::chatPage(Collector &c)
{
    // A chat without a key: the footer waits for it; its menu and one confirmation.
    extraData << QStringLiteral("Data Chat");
    ZD_Chat chat(QJsonObject{{"id", 4301}, {"name", "Data Chat"}, {"owner", 4242}});
    QWidget host;
    auto *page = shownInHost(host, new ChatWidget(&chat, &host));
    c.widget(page, QStringLiteral("chat"));
    Modals modals(c);
    // Owner 4242 is somebody else, so the menu offers leaving the chat. The question that follows
    // is answered No.
    modals.chooseEntry = QCoreApplication::translate("ChatWidget", "Покинуть чат");
    QTest::mouseClick(child<QWidget>(page, "btn_combo_box"), Qt::LeftButton);
    QCOMPARE(modals.menus, 1);
    QCOMPARE(modals.dialogs, 1);
}

void TestLanguages::chatInformation(Collector &c)
{
    extraData << QStringLiteral("Data Chat");
    ZD_Chat chat(QJsonObject{{"id", 4302}, {"name", "Data Chat"}, {"owner", 4242}});
    // Inside the chat page, as the user meets it.
    QWidget host;
    auto *page = shownInHost(host, new ChatInfoWidget(&chat, &host));
    c.widget(page, QStringLiteral("chat information"));
}

void TestLanguages::chatEditor(Collector &c)
{
    // Create mode; a save with too few members is refused with a message.
    QWidget host;
    auto *editor = shownInHost(host, new ChatEditWidget(&host));
    // No chat was set before, which is what makes this the form for a new one; unsavedChat() calls
    // setChat() first and gets the form of an existing chat.
    editor->resetForm();
    c.widget(editor, QStringLiteral("chat editor"));
    Modals modals(c);
    editor->nameEdit()->setText(QStringLiteral("Data Chat"));
    extraData << QStringLiteral("Data Chat");
    editor->createChat();
    QCOMPARE(modals.dialogs, 1);

    // A picked file too large for an icon is refused with its reason.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("huge.png"));
    // One bit per pixel keeps the test affordable: 20000 / 8 = 2500 bytes a line and 50 MB in all,
    // where 32 bits a pixel would take 1.6 GB. The single colour compresses to a small PNG. fill()
    // is needed because a new QImage holds whatever was in memory.
    QImage huge(20000, 20000, QImage::Format_Mono);
    huge.fill(0);
    QVERIFY(huge.save(path, "PNG"));
    editor->useIconFile(path);
    QCOMPARE(modals.dialogs, 2);
}

void TestLanguages::unsavedChat(Collector &c)
{
    // An own chat saved while the connection is down: the form stays and says why.
    QVERIFY(ensureLoggedIn());
    ZD_Chat *chat = ContactList::instance()->findChat(5001);
    QVERIFY(chat);
    QWidget host;
    auto *editor = shownInHost(host, new ChatEditWidget(&host));
    editor->setChat(chat);
    editor->resetForm();
    WSClient::instance()->overrideOnline(false);
    editor->createChat();
    WSClient::instance()->overrideOnline(std::nullopt);
    // The name still standing in the field shows that the form was neither emptied nor left after
    // the refused save.
    QCOMPARE(editor->nameEdit()->text(), chat->name());
    c.widget(editor, QStringLiteral("chat editor"));
}

void TestLanguages::dialogFiles(Collector &c)
{
    // An authorised contact: a drop of too many files, the file dialog, a save that fails.
    ZD_User contact(QJsonObject{{"id", 4243}, {"name", "Pavel Data"}, {"auth", "authed"}});
    QWidget host;
    auto *page = shownInHost(host, new UserMessageWidget(&contact, &host));
    QMimeData data;
    QList<QUrl> urls;
    // One file more than the page accepts in a drop.
    for (int i = 0; i < UserMessageWidget::DropLimit + 1; ++i)
        urls << QUrl::fromLocalFile(QStringLiteral("/nonexistent/%1.txt").arg(i));
    data.setUrls(urls);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    static_cast<QObject *>(page)->event(&drop);
    QVERIFY(page->dropNotice()->isVisibleTo(page));
    c.widget(page, QStringLiteral("dialog files"));

    // The file dialogs are Qt's own, with Qt's own texts: answered, not walked.
    int fileDialogs = 0;
    ModalHooks::setDialogAnswerer([&fileDialogs](QDialog &dialog) {
        auto *files = qobject_cast<QFileDialog *>(&dialog);
        if (!files)
            return int(QDialog::Rejected);
        ++fileDialogs;
        // The chosen folder does not exist, so the accepted dialog leads to a write that fails,
        // which is the message this row is after.
        files->selectFile(QStringLiteral("/nonexistent/folder/a.txt"));
        return int(QDialog::Accepted);
    });
    auto temporary = QSharedPointer<QTemporaryFile>::create();
    QVERIFY(temporary->open());
    emit page->chatView()->fileDownloadCompleted(QStringLiteral("a.txt"), temporary);
    // The answerer counts in a local variable, so it is removed before that goes out of scope, and
    // before a check that could end the function.
    ModalHooks::setDialogAnswerer({});
    QCOMPARE(fileDialogs, 1);
    QMessageBox *failure = nullptr;
    // The failure is shown as an open box belonging to the page and does not wait for an answer,
    // so it is looked for among the page's children rather than met in an answerer.
    for (QMessageBox *box : page->findChildren<QMessageBox *>()) {
        if (box->isVisible())
            failure = box;
    }
    QVERIFY(failure);
    c.widget(failure, QStringLiteral("save failure"));
    failure->close();
}

void TestLanguages::selfDestructPicker(Collector &c)
{
    Msg_SD_Widget picker;
    picker.show();
    picker.onceButton()->click();
    c.widget(&picker, QStringLiteral("self-destruct picker"));
}

void TestLanguages::settingsMenu(Collector &c)
{
    QVERIFY(ensureLoggedIn());
    QVERIFY(settingsPage("account", "AccountWidget"));
    c.widget(window.get(), QStringLiteral("settings"));
}

void TestLanguages::accountPage(Collector &c)
{
    QVERIFY(ensureLoggedIn());
    auto *page = qobject_cast<AccountWidget *>(settingsPage("account", "AccountWidget"));
    QVERIFY(page);
    c.widget(window.get(), QStringLiteral("account"));

    // What the checks say, in the fields they refuse.
    auto *name = child<QLineEdit>(page, "nameEdit");
    auto *oldPassword = child<QLineEdit>(page, "oldPassEdit");
    auto *newPassword = child<QLineEdit>(page, "newPassEdit");
    auto *confirmation = child<QLineEdit>(page, "confirmPassEdit");
    auto *save = child<QPushButton>(page, "saveBtn");
    struct Step {
        const char *oldPassword;
        const char *newPassword;
        const char *confirmation;
    };
    // In turn: a new password without the old one, the old one without a new one, a short one, one
    // equal to the old, a confirmation that differs, and one with a blank and a letter outside
    // ASCII. Each row is valid except in the point it is there for.
    const Step steps[] = {{"", "Data-pass-1", "Data-pass-2"},
                          {"Old-pass-1", "", ""},
                          {"Old-pass-1", "short", "short"},
                          {"Old-pass-1", "Old-pass-1", "Old-pass-1"},
                          {"Old-pass-1", "New-pass-1", "New-pass-2"},
                          {"Old-pass-1", "New pass ü1", "New pass ü1"}};
    for (const Step &step : steps) {
        oldPassword->setText(QString::fromUtf8(step.oldPassword));
        newPassword->setText(QString::fromUtf8(step.newPassword));
        confirmation->setText(QString::fromUtf8(step.confirmation));
        save->click();
        c.widget(window.get(), QStringLiteral("account refused"));
    }
    // The password fields are emptied at the same time, so the short name is what this save is
    // refused for.
    name->setText(QStringLiteral("X"));
    oldPassword->clear();
    newPassword->clear();
    confirmation->clear();
    save->click();
    c.widget(window.get(), QStringLiteral("account name refused"));

    // The server's answers.
    for (const QJsonObject &reply :
         {QJsonObject{{"status", "saved"}},
          QJsonObject{{"status", "pwd_failed"}, {"error", "Block password can't be same as password"}},
          QJsonObject{{"status", "pwd_failed"}},
          QJsonObject{{"status", "hash2_is_empty"}},
          QJsonObject{{"status", "priv_enc_is_empty"}}}) {
        // The page's slot takes a pointer to an object it could change, while the list's elements
        // are const, hence the copy.
        QJsonObject copy = reply;
        page->onAccountSettingsChangeResult(&copy);
        c.widget(window.get(), QStringLiteral("account saved or refused"));
    }
    // Fills the form from the account again, which removes the name "X" and the messages the steps
    // above left.
    page->loadAccount();

    // The picture for the account comes from a file dialog; a file that gives none is refused
    // with its reason.
    Modals modals(c);
    page->selectIcon();
    QCOMPARE(modals.dialogs, 1);
    QTemporaryDir folder;
    const QString notes = folder.filePath(QStringLiteral("notes.png"));
    QFile file(notes);
    // The name promises a picture and the content is none, so reading it as an image fails. The
    // file is closed before the page opens it, or the text might still be in the buffer.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("just some text") > 0);
    file.close();
    page->useIconFile(notes);
    QCOMPARE(modals.dialogs, 2);
}

void TestLanguages::searchCodeDialogs(Collector &c)
{
    QVERIFY(ensureLoggedIn());
    auto *page = qobject_cast<AccountWidget *>(settingsPage("account", "AccountWidget"));
    QVERIFY(page);
    Modals modals(c);
    // The code dialog has to be accepted: that is what leads on to the note about the clipboard.
    modals.dialogAnswer = [](QDialog &) { return int(QDialog::Accepted); };
    const qint64 expiry = QDateTime::currentSecsSinceEpoch() + 3600;
    page->responseUserSearchCode(QJsonObject{
        {"payload", QJsonObject{{"code", "DATASEARCHCODE"}, {"expired_at", expiry}}}});
    // The code, then the note that it was copied; each answered once the reply has returned.
    QTRY_COMPARE(modals.dialogs, 2);
    extraData << QStringLiteral("DATASEARCHCODE")
              << QDateTime::fromSecsSinceEpoch(expiry).toString(QStringLiteral("dd.MM.yyyy h:mm"));
}

void TestLanguages::invitationDialogs(Collector &c)
{
    QVERIFY(ensureLoggedIn());
    auto *page = qobject_cast<AccountWidget *>(settingsPage("account", "AccountWidget"));
    QVERIFY(page);
    auto *invite = child<QPushButton>(page, "inviteNewTeam");
    QVERIFY(invite && invite->isVisible());
    Modals modals(c);
    invite->click();
    page->responseSendInvite(QJsonObject{{"error_code", 1}});
    page->responseSendInvite(QJsonObject{{"error_code", 0}});
    // The dialog for the address, then the note for error code 1 and the one for error code 0.
    QTRY_COMPARE(modals.dialogs, 3);
}

void TestLanguages::securityPage(Collector &c)
{
    QVERIFY(ensureLoggedIn());
    auto *page = qobject_cast<SecurityWidget *>(settingsPage("security", "SecurityWidget"));
    QVERIFY(page);
    auto *sessions = child<ZDListWidget>(page, "listSesson");
    // Waits until the server's list of sessions is there, and notes its texts as data. The session
    // menu further down needs the first row of that list.
    sessionsAreData(page);
    c.widget(window.get(), QStringLiteral("security"));

    // Automatic minimising on shows its timeout, and saving says so.
    auto *folding = child<QGroupBox>(page, "autoFoldingGroupBox");
    // Turned to the opposite of what it was, so the row works from either state. The same step
    // with a save further down brings the stored setting back.
    folding->setChecked(!folding->isChecked());
    c.widget(window.get(), QStringLiteral("security, minimising changed"));
    child<QPushButton>(page, "saveBtn")->click();
    c.widget(window.get(), QStringLiteral("security saved"));
    folding->setChecked(!folding->isChecked());
    child<QPushButton>(page, "saveBtn")->click();

    // The duress password's checks and the server's answers.
    auto *current = child<QLineEdit>(page, "passEdit");
    auto *duress = child<QLineEdit>(page, "blockPassEdit");
    auto *confirmation = child<QLineEdit>(page, "confirmBlockPassEdit");
    auto *saveDuress = child<QPushButton>(page, "saveBlockPass");
    const char *const steps[][3] = {{"", "", ""},
                                    {"Current-1", "", ""},
                                    {"Current-1", "Duress-1", ""},
                                    {"Current-1", "Duress-1", "Duress-2"},
                                    {"Current-1", "Current-1", "Current-1"},
                                    {"Current-1", "Duress ü1", "Duress ü1"}};
    for (const auto &step : steps) {
        current->setText(QString::fromUtf8(step[0]));
        duress->setText(QString::fromUtf8(step[1]));
        confirmation->setText(QString::fromUtf8(step[2]));
        saveDuress->click();
        c.widget(window.get(), QStringLiteral("duress password refused"));
    }
    for (const QJsonObject &reply :
         {QJsonObject{{"status", "ok"}}, QJsonObject{{"status", "wrong_password"}},
          QJsonObject{{"error", "x"}, {"error_code", 1}}, QJsonObject{{"status", "other"}}}) {
        page->onBlockPass(reply);
        c.widget(window.get(), QStringLiteral("duress password answered"));
    }

    // A session's menu, and the failures of the list and of ending a session.
    Modals modals(c);
    // Sent as the list would send it on a right click. The list is not empty, since
    // sessionsAreData() waited for its first row.
    emit sessions->sgItemContextMenu(sessions->item(0), QPoint(10, 10));
    QCOMPARE(modals.menus, 1);
    page->onSessionList(QJsonObject{{"status", "error"}, {"error_code", 11003}});
    page->onTerminateSession(QJsonObject{{"status", "error"}, {"error_code", 11003}});
    QTRY_COMPARE(modals.dialogs, 2);
}

void TestLanguages::languagePage(Collector &c)
{
    QVERIFY(ensureLoggedIn());
    QWidget *page = settingsPage("choiceOfLanguage", "ChoiceOfLanguageWidget");
    QVERIFY(page);
    c.widget(window.get(), QStringLiteral("language"));
    // Choosing the other language offers to apply it, which asks for a restart.
    auto *other = child<QRadioButton>(page, current == English ? "rus" : "en");
    other->click();
    c.widget(window.get(), QStringLiteral("language chosen"));
    KorvainSettings::Settings *settings = KorvainSettings::Settings::instance();
    // Read before the save writes the other language, and put back at the end. Otherwise the
    // stored setting and the running interface would differ, and the server errors, for one,
    // follow the interface language.
    const QString language = settings->language();
    {
        Modals modals(c);
        child<QPushButton>(page, "save")->click();
        QCOMPARE(modals.dialogs, 1);
    }
    // The rest of this language's rows keep the interface they were started with.
    settings->setLanguage(language);
}

void TestLanguages::callsPage(Collector &c)
{
    QVERIFY(ensureLoggedIn());
    QVERIFY(settingsPage("calls", "CallsSettingsWidget"));
    // Device names are data; the system's device is named in the interface language.
    for (QAudio::Mode mode : {QAudio::AudioInput, QAudio::AudioOutput})
        for (const QAudioDeviceInfo &device : QAudioDeviceInfo::availableDevices(mode))
            extraData << device.deviceName();
    c.widget(window.get(), QStringLiteral("calls"));
    showSection(shown("QObject", "Файлы"));
    c.widget(window.get(), QStringLiteral("files"));
}

void TestLanguages::fileBrowser(Collector &c)
{
    QVERIFY(ensureLoggedIn());
    showSection(shown("QObject", "Файлы"));
    auto *browser = window->findChild<FileSystem::FilesWidget *>();
    auto *lists = window->findChild<SelectFileTypeWidget *>();
    QVERIFY(browser && lists);
    // A received file: its row, its menu, the question before deleting it and the refusal.
    showReceivedFile(browser);
    child<QPushButton>(lists, "incomings")->click();
    lists->findChild<QPushButton *>("outgoings")->click();
    c.widget(window.get(), QStringLiteral("file browser"));
    child<QPushButton>(lists, "incomings")->click();
    c.widget(window.get(), QStringLiteral("file browser"));
    Modals modals(c);
    QListWidgetItem *item = browser->ui->files->item(0);
    QVERIFY(item);
    // Made current as a click would do, before the menu is asked for on it.
    browser->ui->files->setCurrentItem(item);
    emit browser->ui->files->sgItemContextMenu(item, QPoint(10, 10));
    auto *row = qobject_cast<FileSystem::FileItemWidget *>(browser->ui->files->itemWidget(item));
    QVERIFY(row);
    emit row->sgFileDelete(row->model);
    // The server's refusal, handed to the browser directly. The first dialog is the question,
    // answered No, so the server is not asked to delete anything; the second reports this refusal.
    QJsonObject refused{{"status", "error"}, {"file_id", 1}};
    browser->deleteFile(&refused);
    QCOMPARE(modals.menus, 1);
    QTRY_COMPARE(modals.dialogs, 2);
    QJsonObject empty{{"files", QJsonArray()}};
    browser->setData(&empty);
}

// Puts one record into the browser as if the server had sent it. It is marked as not the account's
// own, which makes it a received file, while the account id is that of the logged-in user. The
// callers that finish with the browser empty the list again with a reply without files.
void TestLanguages::showReceivedFile(FileSystem::FilesWidget *browser)
{
    const int own = ServerParameters::instance()->myUserId();
    QJsonObject reply{{"files", QJsonArray{QJsonObject{{"file_id", 1},
                                                       {"name", "plan.pdf"},
                                                       {"my", 0},
                                                       {"account_id", own},
                                                       {"user_id", own},
                                                       {"chat_id", 5001},
                                                       {"size", 2048},
                                                       {"time", 1700000000},
                                                       {"file_key", "k"}}}}};
    browser->setData(&reply);
    // The file's name is data, in any interface; its size is shown in the interface's units.
    extraData << QStringLiteral("plan.pdf") << QStringLiteral("pdf");
}

void TestLanguages::fileSizes(Collector &c)
{
    QVERIFY(ensureLoggedIn());
    showSection(shown("QObject", "Файлы"));
    auto *browser = window->findChild<FileSystem::FilesWidget *>();
    auto *lists = window->findChild<SelectFileTypeWidget *>();
    QVERIFY(browser && lists);
    const int own = ServerParameters::instance()->myUserId();
    // 55 bytes, 2 KiB and 3 MiB: one size of each unit.
    const QList<QPair<QString, int>> sizes{{"a.txt", 55}, {"b.txt", 2048}, {"c.txt", 3145728}};
    QJsonArray files;
    for (const auto &size : sizes) {
        const int id = int(files.size()) + 1;
        files.append(QJsonObject{{"file_id", id}, {"name", size.first}, {"my", 0},
                                 {"account_id", own}, {"user_id", own}, {"chat_id", 5001},
                                 {"size", size.second}, {"time", 1700000000},
                                 {"file_key", QStringLiteral("k%1").arg(id)}});
    }
    // The list shown is the server's answer to the click: these records come after it.
    int answers = 0;
    QMetaObject::Connection counting = connect(WSClient::instance(), &WSClient::init_files_list,
                                               this, [&answers] { ++answers; });
    child<QPushButton>(lists, "outgoings")->click();
    child<QPushButton>(lists, "incomings")->click();
    // Two clicks, two answers. Setting the records before the second one arrived would let it
    // replace them, and the sizes would vanish before they were read.
    const bool answered = QTest::qWaitFor([&answers] { return answers >= 2; }, 20000);
    // The connection holds a reference to a local counter, so it is cut before the check that may
    // leave the function.
    disconnect(counting);
    QVERIFY(answered);
    QJsonObject reply{{"files", files}};
    browser->setData(&reply);
    extraData << QStringLiteral("a.txt") << QStringLiteral("b.txt") << QStringLiteral("c.txt")
              << QStringLiteral("txt");
    c.widget(window.get(), QStringLiteral("file sizes"));
    QJsonObject empty{{"files", QJsonArray()}};
    browser->setData(&empty);
}

void TestLanguages::conversationFilePage(Collector &c)
{
    QVERIFY(ensureLoggedIn());
    // Shown by the conversation windows once they land; on its own here.
    ChatFilesWidget page(5001, 1);
    page.resize(720, 560);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    c.widget(&page, QStringLiteral("conversation file page"));
}

void TestLanguages::connectionAlert(Collector &c)
{
    QVERIFY(ensureLoggedIn());
    auto *alert = window->findChild<ConnectionAlertWidget *>();
    QVERIFY(alert);
    server->dropConnection();
    QVERIFY(QTest::qWaitFor([&] { return alert->isVisible(); }, 20000));
    c.widget(window.get(), QStringLiteral("connection alert"));

    // Reconnecting; the new connection then falls silent and is given up.
    WSClient::instance()->setKillInterval(100);
    QSignalSpy connected(WSClient::instance(), &WSClient::connected);
    QMetaObject::invokeMethod(alert, "reconnectButtonClicked");
    c.widget(window.get(), QStringLiteral("reconnecting"));
    const QString silence = shown("WSClient", "Пожалуйста, переподключитесь к серверу");
    // The signal may have come already while the window was being read, and wait() would then look
    // for a second one. The spy's list is therefore asked first.
    bool givenUp = !connected.isEmpty() || connected.wait(20000);
    if (givenUp) {
        server->goSilent();
        givenUp = QTest::qWaitFor(
            [&] {
                for (QLabel *label : alert->findChildren<QLabel *>()) {
                    if (label->isVisible() && label->text() == silence)
                        return true;
                }
                return false;
            },
            20000);
    }
    // Restored before the outcome is checked. With 100 ms left in force, the connections of the
    // following rows would be given up in any short pause.
    WSClient::instance()->setKillInterval(60000);
    QVERIFY(givenUp);
    c.widget(window.get(), QStringLiteral("connection given up"));

    // Settled once the server's greeting has been answered with the log-in again: a greeting
    // read later would find the next screen's state.
    QSignalSpy loggedIn(WSClient::instance(), &WSClient::login);
    QMetaObject::invokeMethod(alert, "reconnectButtonClicked");
    QVERIFY(QTest::qWaitFor(
        [&] {
            // The four conditions belong together: the alert gone, the log-in sent again, the
            // session restored and its page in front. The spy was made before the click, so a
            // quick log-in is counted.
            return !alert->isVisible() && !loggedIn.isEmpty() &&
                   window->sessionState() == MainWindow::ApplicationShown &&
                   window->currentPage() == window->applicationPage();
        },
        20000));
}

void TestLanguages::updateAlert(Collector &c)
{
    QVERIFY(ensureLoggedIn());
    window->alertBar()->showAlert(QStringLiteral("updateAlert"), QString());
    c.widget(window.get(), QStringLiteral("update alert"));
    window->alertBar()->hideAlert(QStringLiteral("updateAlert"));
}

void TestLanguages::groupCallWindow(Collector &c)
{
    QVERIFY(ensureLoggedIn());
    Calls::ChatCallWidget *call = window->chatCallWindow();
    QVERIFY(call);
    // A chat the account does not know, so that the name shown is the window's own text.
    const int strangeChat = 987654;
    // The window's states are set by calling it directly, from ringing to talking; no call is
    // placed. The last callEnd() leaves the window ready for another row.
    call->showIncomingCall(strangeChat, false);
    c.widget(call, QStringLiteral("incoming group call"));
    call->showOutcomingCall(strangeChat, false);
    c.widget(call, QStringLiteral("outgoing group call"));
    call->connectionEstablished();
    c.widget(call, QStringLiteral("group call talking"));
    call->callEnd();
}

void TestLanguages::callWindow(Collector &c)
{
    QVERIFY(ensureLoggedIn());
    Calls::CallWidget *call = window->callWindow();
    QVERIFY(call);
    // Nobody the account knows, so that the name shown is the window's own text.
    const int stranger = 987654;
    // The streamer program's name is a name in either interface; a wrapped line may break it at
    // its hyphen.
    extraData << QStringLiteral("Korvain-streamer") << QStringLiteral("streamer");
    // Follows an incoming call from ringing to talking and then an outgoing one, with the failures
    // between. The order matters because each call changes the window the one before has left, and
    // the collector reads it after each step.
    call->showIncomingCall(stranger, true);
    c.widget(call, QStringLiteral("incoming call"));
    call->streamerReadyToIncomming();
    call->initConnection();
    c.widget(call, QStringLiteral("data exchange"));
    call->connectionEstablished();
    c.widget(call, QStringLiteral("talking"));
    call->microphoneDetectionError();
    c.widget(call, QStringLiteral("no microphone"));
    call->showOutcomingCall(stranger, true);
    c.widget(call, QStringLiteral("outgoing call"));
    call->streamerReadyToOutcomming();
    c.widget(call, QStringLiteral("waiting"));
    call->callBusy();
    c.widget(call, QStringLiteral("busy"));
    call->streamerNotDetected();
    c.widget(call, QStringLiteral("no streamer"));
    call->faileContactStreamer();
    c.widget(call, QStringLiteral("streamer unreachable"));
    call->callEnd();
}

// The QML of the screen has to be loaded before its texts can be read, so the status is waited
// for. The callers have to end with unlock(), or the rows after them would find the window locked.
Wnd_PinCode *TestLanguages::lockedPinScreen()
{
    if (!ensureLoggedIn())
        return nullptr;
    window->makeCollapse();
    auto *pin = qobject_cast<Wnd_PinCode *>(window->currentPage());
    if (!pin || !QTest::qWaitFor([&] { return pin->status() == QQuickWidget::Ready; }, 20000))
        return nullptr;
    return pin;
}

// Needs the connection, as the password goes to the server; without one login() answers false and
// nothing is waited for. The application page is asked for after the wait whatever came of it, so
// a failure here does not leave the PIN screen to the next row.
bool TestLanguages::unlock(Wnd_PinCode *pin)
{
    if (!pin->login(QStringLiteral("olga-data-1")))
        return false;
    const bool back = QTest::qWaitFor(
        [&] {
            return window->sessionState() == MainWindow::ApplicationShown &&
                   window->currentPage() == window->applicationPage();
        },
        20000);
    window->showApplication();
    return back;
}

void TestLanguages::pinScreen(Collector &c)
{
    Wnd_PinCode *pin = lockedPinScreen();
    QVERIFY(pin);
    c.widget(window.get(), QStringLiteral("PIN"));

    // The server's refusal of a password on this screen.
    emit WSClient::instance()->checkPasswordError();
    QVERIFY(quickShows(pin, shown("pincode", "Неверный логин или пароль")));
    c.widget(window.get(), QStringLiteral("PIN refused"));

    QVERIFY(unlock(pin));
}

void TestLanguages::tray(Collector &c)
{
    QVERIFY(ensureLoggedIn());
    AppSystemTray *tray = window->tray();
    c.menu(*tray->menu(), QStringLiteral("tray"));
    // With the system's balloons reported as missing, the tray shows its own pop-up, which is a
    // widget and can be read. The empty function at the end takes this answer away again.
    tray->setMessageSupport([] { return false; });
    QJsonObject message{{"command", "message"},
                        {"from", 1002},
                        {"to", 1001},
                        {"message", "Data message"}};
    tray->showNotification(&message);
    QVERIFY(!tray->popups().isEmpty());
    for (QWidget *popup : tray->popups()) {
        c.widget(popup, QStringLiteral("tray pop-up"));
        popup->hide();
    }
    tray->setMessageSupport({});
}

void TestLanguages::massMailing(Collector &c)
{
    QVERIFY(ensureLoggedIn());
    // The page with its two refusals.
    QStackedWidget stack;
    auto *page = shownMailingPage(stack);
    QVERIFY(page);
    c.widget(&stack, QStringLiteral("mass mailing"));
    Modals modals(c);
    auto *send = child<QPushButton>(page, "sendBtn");
    send->click();
    // 4097 digits are too long for a mailing. Digits are used because they are neither Cyrillic
    // nor Latin letters: the painted text is no fault in either interface and needs no entry in
    // the data.
    child<QTextEdit>(page, "message")->setPlainText(QString(4097, QLatin1Char('7')));
    send->click();
    QCOMPARE(modals.dialogs, 2);
}

void TestLanguages::unsentMailing(Collector &c)
{
    QVERIFY(ensureLoggedIn());
    // Sent while the connection is down: nothing starts, and the page says why.
    QStackedWidget stack;
    auto *page = shownMailingPage(stack);
    QVERIFY(page);
    child<QTextEdit>(page, "message")->setPlainText(QStringLiteral("Data Chat"));
    extraData << QStringLiteral("Data Chat");
    WSClient::instance()->overrideOnline(false);
    child<QPushButton>(page, "sendBtn")->click();
    WSClient::instance()->overrideOnline(std::nullopt);
    // The page must not be left in its sending state, in which it would wait for an answer that
    // cannot come.
    QVERIFY(!page->isSending());
    c.widget(&stack, QStringLiteral("mass mailing"));
}

void TestLanguages::administration(Collector &c)
{
    QVERIFY(ensureLoggedIn());
    // The section's screens are made when it is first shown; its list loads after that.
    showSection(shown("QObject", "Админ"));
    auto *list = window->findChild<AdministrationWidget *>();
    auto *page = window->findChild<UserWidget *>();
    QVERIFY(list && page);
    // The section's director is reached through the property it has in the QML context, as a plain
    // QObject. That is why the spy below uses the signal's name as text instead of a member
    // pointer.
    QObject *director = list->rootContext()->contextProperty("Director").value<QObject *>();
    QSignalSpy loaded(director, SIGNAL(endResetData()));
    QVERIFY(loaded.count() > 0 || loaded.wait(10000));
    c.widget(window.get(), QStringLiteral("administration"));
    // The user dialog, new and with the invitation over it.
    emit list->addUser();
    QVERIFY(page->status() == QQuickWidget::Ready);
    c.widget(window.get(), QStringLiteral("administration new user"));
    emit list->createInvite();
    c.widget(window.get(), QStringLiteral("administration invitation"));
}

void TestLanguages::administrationFullView(Collector &c)
{
    QVERIFY(ensureLoggedIn());
    // The application opens the simple view: the full one is shown on its own, its two columns
    // side by side as the application area lays them out. The host outlives the section.
    QWidget host;
    // Made after the host and so destroyed before it. The layout gives the two views to the host
    // as children, at one third and two thirds of the width, about 367 and 733 of 1100.
    AdminSection section(AdminSection::View::Full);
    auto *columns = new QHBoxLayout(&host);
    const AppSectionView view = section.view();
    columns->addWidget(view.left, 1);
    columns->addWidget(view.right, 2);
    host.resize(1100, 720);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    // The spy stands before setActive(), which starts the loading, so the end of it cannot be
    // missed.
    QSignalSpy loaded(section.director(), &logic::ou::Director::endResetData);
    section.setActive(true);
    QVERIFY(loaded.wait(10000));
    c.widget(&host, QStringLiteral("administration units"));
    AdministrationWidget *list = section.listView();
    emit list->addUnit();
    c.widget(&host, QStringLiteral("administration new unit"));
    emit list->changeGroupPage();
    c.widget(&host, QStringLiteral("administration groups"));
    emit list->addGroup();
    c.widget(&host, QStringLiteral("administration new group"));
}

void TestLanguages::notesSection(Collector &c)
{
    QVERIFY(ensureLoggedIn());
    showSection(shown("QObject", "Заметки"));
    auto *list = window->findChild<NoteListWidget *>();
    auto *entry = window->findChild<EntityWidget *>();
    QVERIFY(list && entry);
    auto *director =
        qobject_cast<logic::note::Director *>(list->rootContext()->contextProperty("Director").value<QObject *>());
    QVERIFY(director);
    // The entries belong to the root folder, so the list is read and new entries are made once
    // that folder has come from the server.
    QVERIFY(QTest::qWaitFor([director] { return director->storage()->root()->isLoaded(); }, 20000));
    c.widget(window.get(), QStringLiteral("notes list"));
    // Labels that read the same in both interfaces.
    extraData << QStringLiteral("Email") << QStringLiteral("CVV/CVC");
    // The page of each kind of new entry.
    for (auto add : {&NoteListWidget::addAccount, &NoteListWidget::addContact,
                     &NoteListWidget::addBankCard, &NoteListWidget::addMemo}) {
        // The loop holds pointers to the list's signals, and this sends the one whose turn it is.
        // The entry page is loaded by the time it returns, so its root object can be checked
        // straight away; its file name tells the pages apart in the report.
        emit (list->*add)();
        QVERIFY(entry->rootObject());
        c.widget(window.get(), QStringLiteral("notes page ") + entry->source().fileName());
    }
    // The file page asks for its file as it opens: its title is the page's, the system's dialog
    // around it stays out. Dismissed, the page offers the question again.
    {
        FileDialogAnswers questions;
        emit list->addFile();
        QVERIFY(entry->rootObject());
        // The question comes after the page has opened, not within the signal. The answers object
        // has to exist before addFile() is sent, or a real dialog would open.
        QVERIFY(QTest::qWaitFor([&] { return questions.titles.size() == 1; }, 10000));
        c.add(QStringLiteral("notes file question title"), questions.titles.first());
        c.widget(window.get(), QStringLiteral("notes page ") + entry->source().fileName());
    }
    // Closes the page so that the next rows do not read the last entry form together with their
    // own screen.
    entry->closePage();
}

namespace {

// For the length of a walk, the client is taken as not logged in on a connection.
struct Offline {
    Offline() { WSClient::instance()->overrideOnline(false); }
    ~Offline() { WSClient::instance()->overrideOnline(std::nullopt); }
};

// A question is answered yes, the rest are read and closed. With a `field`, the dialog holding
// it gets `text` there and `send` clicked, and stays until the warning over it has been read.
void sendFrom(Modals &modals, const char *field, const QString &text, const char *send)
{
    modals.dialogAnswer = [](QDialog &dialog) {
        auto *box = qobject_cast<QMessageBox *>(&dialog);
        // The icon tells a question from a notice. Yes lets the action go ahead to the missing
        // connection; a notice gets OK, and a dialog that is no message box is closed after it has
        // been read.
        if (box && box->icon() == QMessageBox::Question)
            return int(QMessageBox::Yes);
        return box ? int(QMessageBox::Ok) : int(QDialog::Rejected);
    };
    if (!field)
        return;
    modals.onDialog = [&modals, field, text, send](QDialog &dialog, Collector &) {
        auto *edit = dialog.findChild<QLineEdit *>(QLatin1String(field));
        auto *button = dialog.findChild<QPushButton *>(QLatin1String(send));
        // Leaves dialogs without both the field and the button alone. The warning that opens over
        // the first dialog comes through here as well and must not be filled in.
        if (!edit || !button)
            return;
        edit->setText(text);
        // The count is taken before the click, because the warning may already have been opened
        // and answered when click() returns. A later one is waited for up to 10 s with the first
        // dialog still open.
        const int before = modals.dialogs;
        button->click();
        QVERIFY(QTest::qWaitFor([&] { return modals.dialogs > before; }, 10000));
    };
}

} // namespace

// Fetches the pop-up by its object name, waits until it is fully open and adds its message by
// hand. It is closed at the end, or it would lie over the screen of the following row.
void TestLanguages::readErrorPopup(Collector &c, QQuickWidget *view, const QString &where)
{
    QObject *popup =
        view->rootObject() ? view->rootObject()->findChild<QObject *>("errorPopup") : nullptr;
    QVERIFY(popup);
    QTRY_VERIFY(popup->property("opened").toBool());
    c.add(where, popup->property("message").toString());
    QVERIFY(QMetaObject::invokeMethod(popup, "close"));
}

void TestLanguages::offlineAccountPage(Collector &c)
{
    QVERIFY(ensureLoggedIn());
    auto *page = qobject_cast<AccountWidget *>(settingsPage("account", "AccountWidget"));
    QVERIFY(page);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("face.png"));
    // A proper small picture, so the checks of useIconFile() are passed and the missing connection
    // is what stops it.
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QVERIFY(picture.save(path, "PNG"));
    const Offline offline;
    page->useIconFile(path);
    c.widget(window.get(), QStringLiteral("account picture without a connection"));
    child<QPushButton>(page, "exitBtn")->click();
    c.widget(window.get(), QStringLiteral("account log-out without a connection"));
    Modals modals(c);
    sendFrom(modals, "email", QStringLiteral("team@example.org"), "send");
    extraData << QStringLiteral("team@example.org");
    child<QPushButton>(page, "inviteNewTeam")->click();
    // The invitation dialog and the warning over it. The picture and the log-out before it are
    // reported on the page and open no dialog.
    QCOMPARE(modals.dialogs, 2);
}

void TestLanguages::sessionsAreData(SecurityWidget *page)
{
    auto *sessions = child<ZDListWidget>(page, "listSesson");
    QVERIFY(QTest::qWaitFor([&] { return sessions->count() > 0; }, 20000));
    for (SessionView *session : page->findChildren<SessionView *>()) {
        for (QLabel *label : session->findChildren<QLabel *>())
            extraData << label->text();
    }
    // The rows show theirs as such views show them.
    for (int i = 0; i < sessions->count(); ++i) {
        // The visible rows are painted by a delegate and have no labels to ask. A view made from
        // the same record, without being shown, gives the texts as they are put together for the
        // user.
        const SessionView row(
            nullptr,
            sessions->item(i)->data(SessionRowDelegate::RecordRole).value<SessionRecord>());
        for (QLabel *label : row.findChildren<QLabel *>())
            extraData << label->text();
    }
}

void TestLanguages::offlineSecurityPage(Collector &c)
{
    QVERIFY(ensureLoggedIn());
    auto *page = qobject_cast<SecurityWidget *>(settingsPage("security", "SecurityWidget"));
    QVERIFY(page);
    sessionsAreData(page);
    // Filled in completely and without contradiction while still online, so the save passes the
    // checks seen in securityPage() and fails for the connection alone.
    QTest::keyClicks(child<QLineEdit>(page, "passEdit"), QStringLiteral("Current-1"));
    QTest::keyClicks(child<QLineEdit>(page, "blockPassEdit"), QStringLiteral("Duress-1"));
    QTest::keyClicks(child<QLineEdit>(page, "confirmBlockPassEdit"), QStringLiteral("Duress-1"));
    const Offline offline;
    child<QPushButton>(page, "saveBlockPass")->click();
    c.widget(window.get(), QStringLiteral("duress password without a connection"));
}

void TestLanguages::offlineContactPanel(Collector &c)
{
    QVERIFY(ensureLoggedIn());
    // The search needs the server, so it is done before the connection is taken away; the found
    // row stays in the list.
    findInDirectory();
    // A Cyrillic name, so it would be a fault in the English interface if it were not listed as
    // data.
    extraData << QStringLiteral("Офлайн");
    const Offline offline;
    Modals modals(c);
    sendFrom(modals, "groupNameEdit", QStringLiteral("Офлайн"), "saveButton");
    emit panel()->sgCreateGroupEditBox();
    // The group dialog and its warning make two. The found user then adds a question, answered
    // yes, and a second warning, which makes four.
    QCOMPARE(modals.dialogs, 2);
    // The found user, added after the question.
    clickFoundUser();
    QTRY_COMPARE(modals.dialogs, 4);
    child<QLineEdit>(panel(), "search_line_edit")->clear();
}

void TestLanguages::offlineFileBrowser(Collector &c)
{
    QVERIFY(ensureLoggedIn());
    showSection(shown("QObject", "Файлы"));
    auto *browser = window->findChild<FileSystem::FilesWidget *>();
    auto *lists = window->findChild<SelectFileTypeWidget *>();
    QVERIFY(browser && lists);
    showReceivedFile(browser);
    child<QPushButton>(lists, "incomings")->click();
    QListWidgetItem *item = browser->ui->files->item(0);
    QVERIFY(item);
    auto *row = qobject_cast<FileSystem::FileItemWidget *>(browser->ui->files->itemWidget(item));
    QVERIFY(row);
    const Offline offline;
    Modals modals(c);
    // No field to fill: the deletion asks a question, which gets a yes, and the refusal is a
    // notice. These are the two dialogs expected below.
    sendFrom(modals, nullptr, QString(), nullptr);
    emit row->sgFileDelete(row->model);
    QTRY_COMPARE(modals.dialogs, 2);
    QJsonObject empty{{"files", QJsonArray()}};
    browser->setData(&empty);
}

void TestLanguages::offlineCallWindow(Collector &c)
{
    QVERIFY(ensureLoggedIn());
    Calls::CallWidget *call = window->callWindow();
    QVERIFY(call);
    {
        const Offline offline;
        emit window->applicationPage()->requestCall(1003);
    }
    // The call window opens by itself after the request, so it is waited for. The connection is
    // released before that, and the window keeps the message it was given.
    QTRY_VERIFY(call->isVisible());
    extraData << QStringLiteral("nina.data") << QStringLiteral("Nina Data");
    c.widget(call, QStringLiteral("call without a connection"));
    call->callEnd();
}

void TestLanguages::offlineVault(Collector &c)
{
    QVERIFY(ensureLoggedIn());
    showSection(shown("QObject", "Заметки"));
    auto *list = window->findChild<NoteListWidget *>();
    QVERIFY(list);
    auto *director = qobject_cast<logic::note::Director *>(
        list->rootContext()->contextProperty("Director").value<QObject *>());
    QVERIFY(director);
    QVERIFY(QTest::qWaitFor([director] { return director->storage()->root()->isLoaded(); }, 20000));
    auto *entry = window->findChild<EntityWidget *>();
    QVERIFY(entry);
    {
        const Offline offline;
        // The folder is never made, as the change is refused without a connection, so the vault is
        // the same for the rows after this.
        emit list->addFolder(QStringLiteral("Офлайн"));
    }
    c.widget(window.get(), QStringLiteral("vault changed without a connection"));
    // The pane's pop-up hangs outside the item tree the walk reads.
    readErrorPopup(c, entry, QStringLiteral("vault pop-up"));
}

void TestLanguages::offlineOrganisation(Collector &c)
{
    QVERIFY(ensureLoggedIn());
    showSection(shown("QObject", "Админ"));
    auto *list = window->findChild<AdministrationWidget *>();
    QVERIFY(list);
    QObject *director = list->rootContext()->contextProperty("Director").value<QObject *>();
    QSignalSpy loaded(director, SIGNAL(endResetData()));
    QVERIFY(loaded.count() > 0 || loaded.wait(10000));
    auto *page = window->findChild<UserWidget *>();
    QVERIFY(page);
    {
        const Offline offline;
        // Reloading stands for the changes here: it is refused in the same way and alters nothing
        // on the server.
        emit list->reloadAll();
    }
    c.widget(window.get(), QStringLiteral("organisation changed without a connection"));
    readErrorPopup(c, page, QStringLiteral("organisation pop-up"));
}

// Goes through the log-in, the new password, the code and the registration in one pass; each of
// the rows that name this method looks for its own message. The log-in page is ensured first,
// since that may need a connection.
void TestLanguages::offlineLogInPages(Collector &c)
{
    QVERIFY(ensureAuthorisationPage());
    const Offline offline;
    Wnd_Auth *auth = window->authorisationPage();
    child<QLineEdit>(auth, "loginEdit")->setText(QStringLiteral("olga"));
    child<QLineEdit>(auth, "passwdEdit")->setText(QStringLiteral("olga-data-1"));
    child<QPushButton>(auth, "entranceButton")->click();
    c.widget(window.get(), QStringLiteral("log-in without a connection"));
    auth->clearFields();
    auth->clearLogin();

    child<QPushButton>(auth, "forgotButton")->click();
    auto *reset = qobject_cast<Wnd_ResetPwd *>(window->currentPage());
    QVERIFY(reset);
    child<QLineEdit>(reset, "emailEdit")->setText(QStringLiteral("data@example.org"));
    child<QPushButton>(reset, "sendCode")->click();
    c.widget(window.get(), QStringLiteral("reset code asked for without a connection"));
    // Without a connection no code can be requested, so the page is told that one was sent. That
    // opens its second form, where the save can be refused in its turn.
    reset->onPasswordResetRequestResult(true);
    child<QLineEdit>(reset, "codeEdit")->setText(QStringLiteral("123456"));
    child<QLineEdit>(reset, "passwdEdit")->setText(QStringLiteral("Long-enough-1"));
    child<QLineEdit>(reset, "confirmEdit")->setText(QStringLiteral("Long-enough-1"));
    child<QPushButton>(reset, "savePass")->click();
    c.widget(window.get(), QStringLiteral("new password without a connection"));
    child<QPushButton>(reset, "cancel")->click();

    child<QPushButton>(auth, "regButton")->click();
    auto *codePage = qobject_cast<Wnd_RegistrationCode *>(window->currentPage());
    QVERIFY(codePage);
    child<QLineEdit>(codePage, "codeEdit")->setText(QStringLiteral("DATAREGCODE0001"));
    child<QPushButton>(codePage, "next")->click();
    c.widget(window.get(), QStringLiteral("registration code without a connection"));
    child<QPushButton>(codePage, "cancel")->click();

    // The code page does not let anybody through while offline, so the registration page is opened
    // directly.
    window->showRegistration();
    auto *registration = qobject_cast<Wnd_Registration *>(window->currentPage());
    QVERIFY(registration);
    child<QLineEdit>(registration, "name")->setText(QStringLiteral("Data Name"));
    child<QLineEdit>(registration, "login")->setText(QStringLiteral("datalogin"));
    child<QLineEdit>(registration, "pwd")->setText(QStringLiteral("Goodpass12"));
    child<QLineEdit>(registration, "pwdConfirm")->setText(QStringLiteral("Goodpass12"));
    child<QPushButton>(registration, "regBtn")->click();
    c.widget(window.get(), QStringLiteral("registration without a connection"));
    child<QPushButton>(registration, "cancelBtn")->click();
    // The later rows of the table start from here, among them the one that logs in.
    QCOMPARE(window->currentPage(), window->authorisationPage());
    extraData << QStringLiteral("data@example.org") << QStringLiteral("123456")
              << QStringLiteral("DATAREGCODE0001") << QStringLiteral("Data Name")
              << QStringLiteral("datalogin");
}

void TestLanguages::offlinePinScreen(Collector &c)
{
    Wnd_PinCode *pin = lockedPinScreen();
    QVERIFY(pin);
    {
        const Offline offline;
        // An attempt without a connection has to report that nothing was sent. unlock() depends on
        // this answer to stop instead of waiting.
        QVERIFY(!pin->login(QStringLiteral("olga-data-1")));
        QVERIFY(quickShows(
            pin, shown("Wnd_PinCode",
                       "Нет соединения с сервером: пароль не отправлен. Нажмите «Ок» ещё раз, "
                       "когда соединение восстановится.")));
        c.widget(window.get(), QStringLiteral("PIN password without a connection"));
        // The second message replaces the first on the same screen. Each is waited for by its full
        // text, so the picture taken after it belongs to the right one.
        pin->askToLogOut();
        QVERIFY(quickShows(
            pin, shown("UnsentNotice",
                       "Нет соединения с сервером: выход не выполнен. Выйдите ещё раз, когда "
                       "соединение восстановится.")));
        c.widget(window.get(), QStringLiteral("PIN log-out without a connection"));
    }
    // Outside the block above, since unlocking sends the password to the server and needs the
    // connection back.
    QVERIFY(unlock(pin));
}

int main(int argc, char **argv)
{
    QTemporaryDir sandbox;
    // Both steps come before the QApplication, which reads the environment and folders as it
    // starts. If one fails the program ends with 1, rather than run the walk on the user's own
    // settings.
    if (!sandboxProcess(sandbox) || !useFixturePairForCalls())
        return 1;
    QApplication app(argc, argv);
    // The organisation and application names decide where QSettings and QStandardPaths look, so
    // they are set before anything reads a setting. The version is shown on screens, and
    // dataValues() takes it from here.
    QCoreApplication::setOrganizationName(QLatin1String(BuiltIns::OrganisationName));
    QCoreApplication::setApplicationName(QStringLiteral("Korvain"));
    QCoreApplication::setApplicationVersion(QStringLiteral("3.8.7"));
    QDir::setCurrent(sandbox.path());
    // Declared after the application and the sandbox, and so destroyed before both: the widgets go
    // while there is still a QApplication, and the folder is removed last.
    TestLanguages test;
    QTEST_SET_MAIN_SOURCE_PATH
    return execTest(&test, argc, argv);
}

#include "tst_languages.moc"
