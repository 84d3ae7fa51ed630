// The calls page of the settings section: its form, the SDP and device lists it fills from the
// store and the platform, "save" shown only while the page differs from what was loaded, the
// directory chooser, saving every value, and capture and playback following a saved device at
// once (PulseAudio null sinks).
#include "AudioTestTools.h"
#include "FormWalk.h"
#include "SandboxTestMain.h"

#include "app/Settings.h"
#include "calls/AudioInput.h"
#include "calls/AudioOutput.h"
#include "calls/CallsSettingsWidget.h"
#include "calls/WebRTC.h"
#include "ui/widgets/ModalHooks.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QPushButton>
#include <QStyleOptionGroupBox>
#include <QTranslator>

#include <functional>
#include <memory>

namespace {

// Tests seed values and read results through this one instance. The page under test works on it
// too, so a value left behind would reach the next test; init() resets the ones used here.
KorvainSettings::Settings *store()
{
    return KorvainSettings::Settings::instance();
}

// The page on screen with its controls looked up by object name. A control renamed in the form
// leaves a null pointer here. The controls belong to the page and go with it. Building a Page does
// not load the settings: a test seeds the store first, then calls loadSettings() itself.
struct Page {
    Page()
    {
        // isVisible() is true only while every ancestor is shown too, so without this the checks
        // on "save" would read false whatever the page decided.
        page.show();
        group = page.findChild<QGroupBox *>(QStringLiteral("mediaStreamerGroupBox"));
        openDialog = page.findChild<QPushButton *>(QStringLiteral("openDialogButton"));
        path = page.findChild<QLineEdit *>(QStringLiteral("sharedDirPath"));
        input = page.findChild<QComboBox *>(QStringLiteral("comboBox"));
        output = page.findChild<QComboBox *>(QStringLiteral("comboBox_2"));
        sdp = page.findChild<QComboBox *>(QStringLiteral("comboBox_sdp"));
        save = page.findChild<QPushButton *>(QStringLiteral("save"));
    }
    // Texts in index order, so that comparing with an expected list also catches a wrong order, a
    // repeated entry or one left over from an earlier load.
    static QStringList items(QComboBox *box)
    {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
        return texts;
    }

    CallsSettingsWidget page;
    QGroupBox *group;
    QPushButton *openDialog;
    QLineEdit *path;
    QComboBox *input;
    QComboBox *output;
    QComboBox *sdp;
    QPushButton *save;
};

// Devices the platform reports, per direction, in place of the sound server.
struct FakeDevices {
    // The lister is static, shared by all pages, so this must be constructed before the load that
    // should see it.
    FakeDevices(QStringList inputs, QStringList outputs)
    {
        // The lists are captured by value: the lister is called long after the constructor's
        // arguments are gone.
        CallsSettingsWidget::setDeviceLister([inputs, outputs](QAudio::Mode mode) {
            return mode == QAudio::AudioInput ? inputs : outputs;
        });
    }
    // Goes back to no lister at all rather than to a previous one, so two of these must not
    // overlap.
    ~FakeDevices() { CallsSettingsWidget::setDeviceLister(nullptr); }
};

// The directory dialog the page opens, answered with a path (empty: cancelled).
struct DirectoryAnswer {
    // Keeps what the dialog looked like at the moment it was to be answered. The fields are filled
    // before the answer is chosen, so a cancelled dialog can be checked as well.
    explicit DirectoryAnswer(const QString &path)
    {
        // The answerer is global and holds this object's address, so the object has to stay in
        // place until the dialog has been answered; the destructor takes the answerer away.
        ModalHooks::setDialogAnswerer([this, path](QDialog &dialog) {
            auto *files = qobject_cast<QFileDialog *>(&dialog);
            // Any other kind of dialog is turned down without being counted, so shown == 1 means
            // exactly one file dialog.
            if (!files)
                return int(QDialog::Rejected);
            ++shown;
            options = files->options();
            mode = files->fileMode();
            title = files->windowTitle();
            start = files->directory().absolutePath();
            child = files->parentWidget() != nullptr;
            if (path.isEmpty())
                return int(QDialog::Rejected);
            files->selectFile(path);
            return int(QDialog::Accepted);
        });
    }
    ~DirectoryAnswer() { ModalHooks::setDialogAnswerer(nullptr); }
    int shown = 0;
    QFileDialog::Options options;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    QString title;
    QString start;
    bool child = false;
};

// A click on the group box's check box, where the style draws it.
void clickBox(QGroupBox *box)
{
    // QGroupBox fills such an option in a protected method, so it is rebuilt here from the box's
    // public state. The style works out the check box's place from it, and the parts that move it
    // (title, alignment, flatness) have to match the real box.
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.lineWidth = 1;
    option.midLineWidth = 0;
    option.textAlignment = Qt::Alignment(box->alignment());
    option.activeSubControls |= QStyle::SC_None;
    // The check box has to be named among the parts, as the style lays out a checkable title
    // differently from a plain one.
    option.subControls =
        QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxCheckBox | QStyle::SC_GroupBoxLabel;
    option.state |= box->isChecked() ? QStyle::State_On : QStyle::State_Off;
    if (box->isFlat())
        option.features |= QStyleOptionFrame::Flat;
    const QRect check = box->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                     QStyle::SC_GroupBoxCheckBox, box);
    // In a helper a failed QVERIFY returns from the helper only: the test is marked as failed, but
    // its caller carries on with the box not clicked.
    QVERIFY(check.isValid());
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, check.center());
}

using Action = std::function<void(Page &)>;

// The raw stored text rather than sdpSemantics(), because an int could not tell a missing key from
// a stored number. A missing key gives an empty string.
QString storedSdp()
{
    return store()->value(QStringLiteral("sdpSemantics")).toString();
}

} // namespace

// Lets a std::function travel through a QVariant, which addColumn and QFETCH need. The macro
// specialises a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Action)

class TestCallsSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void tree_data();
    void tree();
    void sdpEntries_data();
    void sdpEntries();
    void deviceLists_data();
    void deviceLists();
    void saveShownWhileDifferent_data();
    void saveShownWhileDifferent();
    void directoryChooser_data();
    void directoryChooser();
    void savingWritesEveryValue();
    void uncheckedGroupDisablesDirectory();
    void reloadDropsUnsavedChoices();
    void nullSinksListedAndFollowedAtOnce();
    void englishTexts();
    void russianDefaultEntryStoresTheWord();

private:
    // Ids of the null sinks loaded by initTestCase(), kept for unloading them at the end.
    QList<int> modules;
    // Holds the directories "a" and "b" that the chooser tests use as stored and newly chosen
    // path; removed along with the test object.
    QTemporaryDir dirs;
};

// Sets up what the whole run shares: two real directories and two null sinks. A failure here keeps
// the test functions from running.
void TestCallsSettings::initTestCase()
{
    QVERIFY(dirs.isValid());
    QVERIFY(QDir(dirs.path()).mkpath(QStringLiteral("a")));
    QVERIFY(QDir(dirs.path()).mkpath(QStringLiteral("b")));
    QVERIFY2(AudioTest::soundServerRuns(), "no PulseAudio server: run through scripts/test.sh");
    for (const char *sink : {"korvaincallsa", "korvaincallsb"}) {
        const int module = AudioTest::loadNullSink(QString::fromLatin1(sink));
        QVERIFY(module >= 0);
        // Noted before the wait below, so that cleanupTestCase() unloads the sink even if it never
        // appears in the device list.
        modules << module;
        // The server's new device reaches Qt's list with a delay, so it is polled for instead of
        // checked once.
        QTRY_VERIFY_WITH_TIMEOUT(AudioTest::listed(QAudio::AudioOutput, QString::fromLatin1(sink)),
                                 20000);
    }
    // PulseAudio offers what a sink plays as an input named after it with ".monitor" added. This
    // gives the tests a capture device without hardware.
    QTRY_VERIFY_WITH_TIMEOUT(
        AudioTest::listed(QAudio::AudioInput, QStringLiteral("korvaincallsb.monitor")), 20000);
}

// The modules live in the sound server, not in this process, and would outlast the run if they
// were not unloaded.
void TestCallsSettings::cleanupTestCase()
{
    for (int module : qAsConst(modules))
        AudioTest::unloadModule(module);
}

// Runs before every test function and every data row, so no row sees what an earlier one saved.
void TestCallsSettings::init()
{
    // The keys are removed rather than set to a default, because several rows depend on nothing
    // being stored at all.
    for (const char *key : {"prefferedAudioInput", "prefferedAudioOutput", "sdpSemantics"})
        store()->remove(QLatin1String(key));
    store()->setIsUsedStreamer(false);
    store()->setStreamerSharedDirPath(QString());
    store()->setAutoCollapse(false);
}

// One row per named widget or layout of the form, with its place in the layout and the properties
// that matter. The texts are the Russian source strings, as no translator is installed here.
void TestCallsSettings::tree_data()
{
    using namespace FormWalk;
    addColumns();
    row("CallsSettingsWidget", "CallsSettingsWidget", "", "", -1, QStringLiteral("Form"), 0,
        props({{"size", QSize(540, 440)}}));
    row("verticalLayout", "QVBoxLayout", "CallsSettingsWidget", "", -1, QVariant(), 0,
        props({{"spacing", 9}, {"margins", margins(0, 0, 0, 0)}, {"count", 2}}));
    row("header", "QLabel", "CallsSettingsWidget", "verticalLayout", 0, QStringLiteral("Звонки"), 0,
        props({{"minimumHeight", 55}, {"maximumHeight", 55}, {"alignment", int(Qt::AlignCenter)}}));
    // The nine items are the seven widgets at 0 to 6, a spacer at 7, which tree() checks, and
    // horizontalLayout_2 at 8.
    row("verticalLayout_2", "QVBoxLayout", "CallsSettingsWidget", "verticalLayout", 1, QVariant(),
        0, props({{"spacing", 20}, {"margins", margins(20, 5, 20, 20)}, {"count", 9}}));
    row("mediaStreamerGroupBox", "QGroupBox", "CallsSettingsWidget", "verticalLayout_2", 0,
        QVariant(), 0,
        props({{"title", QStringLiteral("Использовать MediaStreamer для звонков")},
               {"flat", true},
               {"checkable", true},
               {"checked", false}}));
    row("horizontalLayout", "QHBoxLayout", "mediaStreamerGroupBox", "", -1, QVariant(), 0,
        props({{"count", 2}}));
    // Disabled although the form need not say so: an unchecked checkable group box disables its
    // children. The same holds for the path field.
    row("openDialogButton", "QPushButton", "mediaStreamerGroupBox", "horizontalLayout", 0,
        QStringLiteral("Выбрать путь"), 0, props({{"enabled", false}}));
    row("sharedDirPath", "QLineEdit", "mediaStreamerGroupBox", "horizontalLayout", 1,
        QStringLiteral("Путь к разделяемому каталогу"), 0,
        props({{"readOnly", true}, {"enabled", false}}));
    row("label", "QLabel", "CallsSettingsWidget", "verticalLayout_2", 1,
        QStringLiteral("Предпочитаемое устройство ввода"), 0, {});
    row("comboBox", "QComboBox", "CallsSettingsWidget", "verticalLayout_2", 2, QVariant(), 0, {});
    row("label_2", "QLabel", "CallsSettingsWidget", "verticalLayout_2", 3,
        QStringLiteral("Предпочитаемое устройство вывода"), 0, {});
    row("comboBox_2", "QComboBox", "CallsSettingsWidget", "verticalLayout_2", 4, QVariant(), 0, {});
    row("label_4", "QLabel", "CallsSettingsWidget", "verticalLayout_2", 5,
        QStringLiteral("SDP семантика"), 0, {});
    row("comboBox_sdp", "QComboBox", "CallsSettingsWidget", "verticalLayout_2", 6, QVariant(), 0,
        {});
    row("horizontalLayout_2", "QHBoxLayout", "CallsSettingsWidget", "verticalLayout_2", 8,
        QVariant(), 0, props({{"count", 2}}));
    row("save", "QPushButton", "CallsSettingsWidget", "horizontalLayout_2", 0,
        QStringLiteral("Сохранить"), 0, {});
}

void TestCallsSettings::tree()
{
    CallsSettingsWidget page;
    FORMWALK_CHECK_ROW(&page);
    // This page is never shown, so isVisible() would be false for every child. isHidden() is true
    // only for a widget that is itself hidden.
    QVERIFY(page.findChild<QPushButton *>(QStringLiteral("save"))->isHidden());
    // A spacer item is no QObject and cannot be found by name, so it is reached by its index in
    // the layout.
    FormWalk::checkSpacer(&page, "verticalLayout_2", 7, QSize(20, 40), QSizePolicy::Minimum,
                          QSizePolicy::Expanding);
    FormWalk::checkSpacer(&page, "horizontalLayout_2", 1, QSize(40, 20), QSizePolicy::Expanding,
                          QSizePolicy::Minimum);
    QVERIFY(page.styleSheet().contains(QStringLiteral("#openDialogButton::enabled")));
}

// The position in the box is not the stored number: entries 0, 1 and 2 stand for the values 2, 0
// and 1. A stored 0 therefore selects entry 1, and saving writes "0" again.
void TestCallsSettings::sdpEntries_data()
{
    QTest::addColumn<QVariant>("stored"); // invalid: nothing stored
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("saved");

    QTest::newRow("nothing stored") << QVariant() << 0 << "2";
    QTest::newRow("2: compatibility") << QVariant(2) << 0 << "2";
    QTest::newRow("0: unified plan") << QVariant(0) << 1 << "0";
    QTest::newRow("1: plan B") << QVariant(1) << 2 << "1";
    // No entry carries 7, so the first one is selected and saving replaces the 7 with that entry's
    // value, 2.
    QTest::newRow("7: out of range") << QVariant(7) << 0 << "2";
    QTest::newRow("-1: out of range") << QVariant(-1) << 0 << "2";
}

void TestCallsSettings::sdpEntries()
{
    QFETCH(QVariant, stored);
    QFETCH(int, selected);
    QFETCH(QString, saved);

    if (stored.isValid())
        store()->setSdpSemantics(stored.toInt());
    Page page;
    page.page.loadSettings();
    QCOMPARE(Page::items(page.sdp),
             (QStringList{QStringLiteral("Режим совместимости"), QStringLiteral("Новая версия"),
                          QStringLiteral("Старая версия")}));
    QCOMPARE(page.sdp->itemData(0).toInt(), 2);
    QCOMPARE(page.sdp->itemData(1).toInt(), 0);
    QCOMPARE(page.sdp->itemData(2).toInt(), 1);
    QCOMPARE(page.sdp->currentIndex(), selected);
    // Loading ends with "save" hidden, even where the entry shown is not the stored value.
    QCOMPARE(page.save->isVisible(), false);
    page.page.loadSettings(); // refilled, not appended
    QCOMPARE(page.sdp->count(), 3);
    QCOMPARE(page.sdp->currentIndex(), selected);
    // Loading must not write: a stored 7 still reads "7" here, though entry 0 is shown, and an
    // empty store stays empty until the click below.
    QCOMPARE(storedSdp(), stored.isValid() ? stored.toString() : QString());
    // click() works on a hidden button as long as it is enabled, so saving can be tested without a
    // difference made by the user.
    page.save->click();
    QCOMPARE(storedSdp(), saved);
}

// The expected list always begins with "Default", followed by the platform's names. A stored name
// selects its entry only if it is listed.
void TestCallsSettings::deviceLists_data()
{
    QTest::addColumn<QStringList>("platform");
    QTest::addColumn<QVariant>("stored"); // invalid: nothing stored
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("selected");

    const QStringList two{QStringLiteral("speaker one"), QStringLiteral("speaker two")};
    QTest::newRow("nothing stored")
        << two << QVariant() << QStringList{"Default"} + two << "Default";
    QTest::newRow("stored present")
        << two << QVariant("speaker two") << QStringList{"Default"} + two << "speaker two";
    QTest::newRow("stored gone") << two << QVariant("headset") << QStringList{"Default"} + two
                                 << "Default";
    // Names are matched exactly: "Speaker Two" does not find "speaker two" and falls back to
    // "Default".
    QTest::newRow("case differs") << two << QVariant("Speaker Two") << QStringList{"Default"} + two
                                  << "Default";
    // A repeated name is kept once, at its first place, so the three reported names give two
    // entries after "Default".
    QTest::newRow("name reported twice")
        << QStringList{"speaker one", "speaker two", "speaker one"} << QVariant("speaker one")
        << QStringList{"Default"} + two << "speaker one";
    // A device without a name gets no entry, since neither the user nor a stored name could pick
    // it out.
    QTest::newRow("a nameless device") << QStringList{"", "speaker one", "speaker two"}
                                       << QVariant() << QStringList{"Default"} + two << "Default";
    QTest::newRow("no devices") << QStringList() << QVariant("speaker one")
                                << QStringList{"Default"} << "Default";
}

void TestCallsSettings::deviceLists()
{
    QFETCH(QStringList, platform);
    QFETCH(QVariant, stored);
    QFETCH(QStringList, listed);
    QFETCH(QString, selected);

    // The same list on both sides, the other side's preference pointing elsewhere.
    FakeDevices devices(platform, platform);
    if (stored.isValid()) {
        store()->setPreferredAudioInput(stored.toString());
        store()->setPreferredAudioOutput(stored.toString());
    }
    Page page;
    // The second round loads into boxes that are already filled; a load that appended would double
    // the list.
    for (int round = 0; round < 2; ++round) {
        page.page.loadSettings();
        for (QComboBox *box : {page.input, page.output}) {
            QCOMPARE(Page::items(box), listed);
            QCOMPARE(box->currentText(), selected);
        }
    }
    // What was loaded and is not listed counts as a difference, yet "save" waits for the user.
    QVERIFY(!page.save->isVisible());
    page.save->click();
    // For a stored "headset" that is not listed, the entry shown is "Default", and that is what
    // the save writes over it.
    QCOMPARE(store()->preferredAudioInput(), selected);
    QCOMPARE(store()->preferredAudioOutput(), selected);
}

// Each action starts from the state saveShownWhileDifferent() loads: input at 1, output at 2, SDP
// at 1, streamer off. An action that ends in that state must leave "save" hidden.
void TestCallsSettings::saveShownWhileDifferent_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<bool>("shown");

    // Makes an action that selects an entry in the given box. Box and index are captured by value,
    // because the rows run after this function has returned.
    const auto pick = [](QComboBox *Page::*box, int index) {
        return [box, index](Page &p) { (p.*box)->setCurrentIndex(index); };
    };
    QTest::newRow("nothing") << Action([](Page &) {}) << false;
    QTest::newRow("streamer checked") << Action([](Page &p) { clickBox(p.group); }) << true;
    QTest::newRow("streamer checked and unchecked") << Action([](Page &p) {
        clickBox(p.group);
        clickBox(p.group);
    }) << false;
    QTest::newRow("input device") << Action(pick(&Page::input, 2)) << true;
    QTest::newRow("input device and back") << Action([pick](Page &p) {
        pick(&Page::input, 2)(p);
        pick(&Page::input, 1)(p);
    }) << false;
    QTest::newRow("output device") << Action(pick(&Page::output, 0)) << true;
    QTest::newRow("sdp semantics") << Action(pick(&Page::sdp, 2)) << true;
    QTest::newRow("sdp semantics and back") << Action([pick](Page &p) {
        pick(&Page::sdp, 0)(p);
        pick(&Page::sdp, 1)(p);
    }) << false;
    // The reload selects the stored entry again and hides the button, though the user never went
    // back by hand.
    QTest::newRow("changed, then loaded again") << Action([pick](Page &p) {
        pick(&Page::sdp, 0)(p);
        p.page.loadSettings();
    }) << false;
    // The last click restores the streamer, but the output still differs. The button has to
    // reflect all the values together, not just the latest change.
    QTest::newRow("device and streamer, streamer back") << Action([pick](Page &p) {
        pick(&Page::output, 0)(p);
        clickBox(p.group);
        clickBox(p.group);
    }) << true;
}

void TestCallsSettings::saveShownWhileDifferent()
{
    QFETCH(Action, action);
    QFETCH(bool, shown);

    // The lists put "Default" at 0, so the stored "mic one" is entry 1 and "speaker two" entry 2.
    // The stored SDP value 0 is entry 1.
    FakeDevices devices({"mic one", "mic two"}, {"speaker one", "speaker two"});
    store()->setPreferredAudioInput(QStringLiteral("mic one"));
    store()->setPreferredAudioOutput(QStringLiteral("speaker two"));
    store()->setSdpSemantics(0);
    Page page;
    page.page.loadSettings();
    QCOMPARE(page.input->currentIndex(), 1);
    QCOMPARE(page.output->currentIndex(), 2);
    QCOMPARE(page.sdp->currentIndex(), 1);
    QVERIFY(!page.save->isVisible());
    // The checks above prove the starting point first, so a wrong result below comes from the
    // action and not from the load.
    action(page);
    QCOMPARE(page.save->isVisible(), shown);
}

// Auto-collapse decides between Qt's own dialog and the platform's. Each kind is tried with a new
// directory, with the stored one, and cancelled; only the new directory is a difference to save.
void TestCallsSettings::directoryChooser_data()
{
    QTest::addColumn<bool>("autoCollapse");
    QTest::addColumn<QString>("answer"); // a directory under the test's own; empty: cancelled
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("saveShown");

    for (bool collapse : {false, true}) {
        const char *kind = collapse ? "own dialog" : "platform dialog";
        QTest::addRow("%s, new directory", kind) << collapse << "b"
                                                 << "b" << true;
        QTest::addRow("%s, the stored one", kind) << collapse << "a"
                                                  << "a" << false;
        QTest::addRow("%s, cancelled", kind) << collapse << QString() << "a" << false;
    }
}

void TestCallsSettings::directoryChooser()
{
    QFETCH(bool, autoCollapse);
    QFETCH(QString, answer);
    QFETCH(QString, shown);
    QFETCH(bool, saveShown);

    const QString stored = dirs.filePath(QStringLiteral("a"));
    // The button that opens the dialog is disabled while the streamer is off, and clicking a
    // disabled button does nothing.
    store()->setIsUsedStreamer(true);
    store()->setStreamerSharedDirPath(stored);
    store()->setAutoCollapse(autoCollapse);
    Page page;
    page.page.loadSettings();
    QVector<QWidget *> watched;
    // Connected before the click, since the dialog is opened and answered within it.
    connect(&page.page, &CallsSettingsWidget::newWatchedWidget, this,
            [&watched](QWidget *widget) { watched << widget; });
    DirectoryAnswer dialog(answer.isEmpty() ? QString() : dirs.filePath(answer));
    page.openDialog->click();

    QCOMPARE(dialog.shown, 1);
    QCOMPARE(dialog.title, QStringLiteral("Разделяемый каталог."));
    QCOMPARE(dialog.start, stored);
    QCOMPARE(dialog.mode, QFileDialog::Directory);
    QVERIFY(dialog.child);
    QVERIFY(dialog.options.testFlag(QFileDialog::ShowDirsOnly));
    QVERIFY(dialog.options.testFlag(QFileDialog::DontResolveSymlinks));
    QCOMPARE(dialog.options.testFlag(QFileDialog::DontUseNativeDialog), autoCollapse);
    // Only Qt's own dialog is announced as a widget to watch, and once; with the platform's dialog
    // nothing is.
    QCOMPARE(watched.size(), autoCollapse ? 1 : 0);
    QCOMPARE(page.path->text(), dirs.filePath(shown));
    QCOMPARE(page.save->isVisible(), saveShown);
    // Choosing a directory changes the field on the page only; the store keeps the old path until
    // "save" is clicked.
    QCOMPARE(store()->streamerSharedDirPath(), stored);
    if (saveShown) {
        page.save->click();
        QCOMPARE(store()->streamerSharedDirPath(), dirs.filePath(shown));
        QVERIFY(!page.save->isVisible());
    }
}

void TestCallsSettings::savingWritesEveryValue()
{
    FakeDevices devices({"mic one", "mic two"}, {"speaker one"});
    store()->setPreferredAudioInput(QStringLiteral("mic two"));
    // This name is in neither list, so the output box shows "Default" and the save writes that,
    // although the test never touches the box.
    store()->setPreferredAudioOutput(QStringLiteral("gone speaker"));
    store()->setStreamerSharedDirPath(dirs.filePath(QStringLiteral("a")));
    Page page;
    page.page.loadSettings();
    // Created after the seeding and the load, so that they count only the signals of the save.
    QSignalSpy inputs(store(), &KorvainSettings::Settings::preferredAudioInputChanged);
    QSignalSpy outputs(store(), &KorvainSettings::Settings::preferredAudioOutputChanged);
    clickBox(page.group);
    page.input->setCurrentIndex(0);
    page.sdp->setCurrentIndex(2);
    QVERIFY(page.save->isVisible());
    page.save->click();
    QVERIFY(!page.save->isVisible());

    QCOMPARE(store()->isUsedStreamer(), true);
    QCOMPARE(store()->streamerSharedDirPath(), dirs.filePath(QStringLiteral("a")));
    QCOMPARE(store()->preferredAudioInput(), QStringLiteral("Default"));
    QCOMPARE(store()->preferredAudioOutput(), QStringLiteral("Default")); // the gone one replaced
    QCOMPARE(store()->sdpSemantics(), 1);
    QCOMPARE(inputs.size(), 1);
    QCOMPARE(inputs.first().first().toString(), QStringLiteral("Default"));
    // One signal here as well: "gone speaker" became "Default", which is a change even without a
    // choice by the user.
    QCOMPARE(outputs.size(), 1);

    // The page's own reference moved with the save: going back is now a difference.
    page.sdp->setCurrentIndex(0);
    QVERIFY(page.save->isVisible());
    page.sdp->setCurrentIndex(2);
    QVERIFY(!page.save->isVisible());
}

void TestCallsSettings::uncheckedGroupDisablesDirectory()
{
    const QString stored = dirs.filePath(QStringLiteral("b"));
    store()->setIsUsedStreamer(true);
    store()->setStreamerSharedDirPath(stored);
    Page page;
    page.page.loadSettings();
    QVERIFY(page.group->isChecked());
    QVERIFY(page.openDialog->isEnabled());
    QVERIFY(page.path->isEnabled());
    QCOMPARE(page.path->text(), stored);

    clickBox(page.group);
    QVERIFY(!page.openDialog->isEnabled());
    QVERIFY(!page.path->isEnabled());
    page.save->click();
    QCOMPARE(store()->isUsedStreamer(), false);
    // Switching the streamer off only disables the directory: its path is neither cleared nor lost
    // on saving.
    QCOMPARE(store()->streamerSharedDirPath(), stored);
}

void TestCallsSettings::reloadDropsUnsavedChoices()
{
    FakeDevices devices({"mic one"}, {"speaker one"});
    Page page;
    page.page.loadSettings();
    clickBox(page.group);
    page.input->setCurrentIndex(1);
    QVERIFY(page.save->isVisible());
    // Values changed behind the page are what the next opening shows.
    store()->setSdpSemantics(1);
    page.page.loadSettings();
    QVERIFY(!page.save->isVisible());
    QVERIFY(!page.group->isChecked());
    // init() removed the stored device and nothing was saved since, so the entry picked above
    // gives way to "Default".
    QCOMPARE(page.input->currentText(), QStringLiteral("Default"));
    // The stored value 1 is carried by entry 2.
    QCOMPARE(page.sdp->currentIndex(), 2);
    // Exactly the two calls made here: neither building nor showing the page loads by itself.
    QCOMPARE(page.page.loads(), 2);
}

void TestCallsSettings::nullSinksListedAndFollowedAtOnce()
{
    // The microphone as the main window keeps it, and a call peer with its playback.
    AudioInput microphone;
    // Has to be in place before the save, as the microphone learns of a new device only through
    // this signal.
    connect(store(), &KorvainSettings::Settings::preferredAudioInputChanged, &microphone,
            &AudioInput::setAudioInput);
    microphone.start();
    QVERIFY(microphone.isRunning());
    // An empty server list, so the peer has no STUN or TURN server to contact.
    QJsonObject noServers{{"iceServers", QJsonArray()}};
    auto peer = std::make_unique<Calls::WebRTC>(nullptr, &noServers);
    peer->callUser(QStringLiteral("invite")); // its playback opens once its call begins

    Page page;
    page.page.loadSettings();
    const QStringList inputs = Page::items(page.input);
    const QStringList outputs = Page::items(page.output);
    QCOMPARE(inputs.first(), QStringLiteral("Default"));
    QCOMPARE(outputs.first(), QStringLiteral("Default"));
    QCOMPARE(inputs.count(QStringLiteral("Default")), 1);
    for (const QString &name : {"korvaincallsa", "korvaincallsb"}) {
        QCOMPARE(outputs.count(name), 1);
        QCOMPARE(inputs.count(name + QStringLiteral(".monitor")), 1);
    }
    // A set drops repeats, so equal sizes mean that every entry is there once.
    QCOMPARE(QSet<QString>(inputs.cbegin(), inputs.cend()).size(), inputs.size());
    QCOMPARE(QSet<QString>(outputs.cbegin(), outputs.cend()).size(), outputs.size());

    // On a box that is not editable this selects the entry with that text and changes nothing if
    // there is none. The counts above made sure it is there.
    page.input->setCurrentText(QStringLiteral("korvaincallsb.monitor"));
    page.output->setCurrentText(QStringLiteral("korvaincallsb"));
    page.save->click();
    // Compared straight after the click, without waiting: both capture and playback have to have
    // switched by the time the save returns.
    QCOMPARE(microphone.device(), QStringLiteral("korvaincallsb.monitor"));
    QCOMPARE(microphone.openedDevice().deviceName(), QStringLiteral("korvaincallsb.monitor"));
    QCOMPARE(peer->output()->deviceName(), QStringLiteral("korvaincallsb"));

    // A second switch, so that following the setting is shown to work more than once during the
    // same call.
    page.output->setCurrentText(QStringLiteral("korvaincallsa"));
    page.save->click();
    QCOMPARE(peer->output()->deviceName(), QStringLiteral("korvaincallsa"));

    microphone.stop();
    // The pointer turns null when the output is destroyed. That may come later than the end of the
    // peer, hence the waits for the object and then for its playback thread.
    QPointer<AudioOutput> last = peer->output();
    peer.reset();
    QTRY_VERIFY_WITH_TIMEOUT(last.isNull(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(AudioOutput::playbackThreads(), 0, 20000);
}

void TestCallsSettings::englishTexts()
{
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/translations/en.qm")));
    QCoreApplication::installTranslator(&translator);
    {
        // Built after the translator is installed and destroyed before it is removed, so every
        // text is made in one language.
        Page page;
        page.page.loadSettings();
        const auto text = [&page](const char *name) {
            return FormWalk::shownText(page.page.findChild<QWidget *>(QLatin1String(name)));
        };
        QCOMPARE(page.page.windowTitle(), QStringLiteral("Form"));
        QCOMPARE(text("header"), QStringLiteral("Calls"));
        QCOMPARE(page.group->title(), QStringLiteral("Use MediaStreamer for calls"));
        QCOMPARE(text("openDialogButton"), QStringLiteral("Choose path"));
        QCOMPARE(text("sharedDirPath"), QStringLiteral("Path to the shared directory"));
        QCOMPARE(text("label"), QStringLiteral("Preferred input device"));
        QCOMPARE(text("label_2"), QStringLiteral("Preferred output device"));
        QCOMPARE(text("label_4"), QStringLiteral("SDP semantics"));
        QCOMPARE(text("save"), QStringLiteral("Save"));
        QCOMPARE(Page::items(page.sdp),
                 (QStringList{QStringLiteral("Compatibility mode"), QStringLiteral("New version"),
                              QStringLiteral("Old version")}));
        QCOMPARE(page.input->itemText(0), QStringLiteral("Default"));
        QCOMPARE(page.output->itemText(0), QStringLiteral("Default"));
        // An empty path cancels the dialog; its title is recorded all the same.
        DirectoryAnswer dialog{QString()};
        // init() left the streamer off, so the box has to be checked before the button can be
        // clicked.
        clickBox(page.group);
        page.openDialog->click();
        QCOMPARE(dialog.title, QStringLiteral("Shared directory."));
    }
    // A failed check above returns early and skips this line; the translator's own destructor then
    // removes it.
    QCoreApplication::removeTranslator(&translator);
}

// The system's device reads as Russian in the Russian interface, yet is stored as the word
// "Default" whatever the language, so a choice saved in one interface is found in the other.
void TestCallsSettings::russianDefaultEntryStoresTheWord()
{
    FakeDevices devices({"mic one"}, {"speaker one"});
    store()->setPreferredAudioInput(QStringLiteral("Default"));
    store()->setPreferredAudioOutput(QStringLiteral("speaker one"));
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/translations/ru.qm")));
    QCoreApplication::installTranslator(&translator);
    {
        Page page;
        page.page.loadSettings();
        const QString shown = QStringLiteral("По умолчанию");
        QCOMPARE(Page::items(page.input), (QStringList{shown, "mic one"}));
        QCOMPARE(Page::items(page.output), (QStringList{shown, "speaker one"}));
        // The stored word "Default" finds entry 0 although the entry reads differently, so the
        // match cannot rest on the shown text alone.
        QCOMPARE(page.input->currentIndex(), 0);
        QCOMPARE(page.output->currentIndex(), 1);
        // What was loaded is what is shown: no difference to save.
        page.sdp->setCurrentIndex(1);
        // Nothing is stored for SDP, so entry 0 is the loaded one. Going away and back makes the
        // page compare all its values again, which would reveal a false difference in the devices.
        page.sdp->setCurrentIndex(0);
        QVERIFY(!page.save->isVisible());
        page.output->setCurrentIndex(0);
        QVERIFY(page.save->isVisible());
        page.save->click();
        QCOMPARE(store()->preferredAudioInput(), QStringLiteral("Default"));
        QCOMPARE(store()->preferredAudioOutput(), QStringLiteral("Default"));
        page.page.loadSettings();
        // The round trip: the word just saved selects the translated entry again.
        QCOMPARE(page.output->currentIndex(), 0);
    }
    QCoreApplication::removeTranslator(&translator);
}

KORVAIN_SOUND_TEST_MAIN(TestCallsSettings)

#include "tst_callssettings.moc"
