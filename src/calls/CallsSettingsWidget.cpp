/*
 * Copies the call settings from the store into fields and then into the page's controls, and shows
 * the save button whenever the controls differ from those fields. Saving writes the controls'
 * values to the fields and the store together, so the next comparison starts from the saved state.
 * The constructor leaves the lists empty, so loadSettings has to run before the page can be used.
 * Device names come from the platform unless a replacement function, shared by all pages, is set.
 */
#include "calls/CallsSettingsWidget.h"

#include "app/Settings.h"
#include "common/Helpers.h"
#include "ui/widgets/ModalHooks.h"

#include "ui_CallsSettingsWidget.h"

#include <QAudioDeviceInfo>
#include <QFileDialog>

namespace {

// The static is made on first use, so a lister can be set before any page exists.
CallsSettingsWidget::DeviceLister &lister()
{
    static CallsSettingsWidget::DeviceLister function;
    return function;
}

// Fills a device list: the system's device first, shown in the interface language but stored
// as the word "Default" whatever the language, then the devices by name.
void fillDevices(QComboBox *box, const QString &defaultItem, const QStringList &names)
{
    // loadSettings runs again on later openings; without this the entries would pile up.
    box->clear();
    box->addItem(CallsSettingsWidget::tr("Default"), defaultItem);
    for (const QString &name : names)
        box->addItem(name, name);
}

// Selects the entry stored as `name`; the first entry ("Default") when there is none.
void selectStored(QComboBox *box, const QString &name)
{
    // Searches the stored data, not the shown text, which changes with the language. If "USB Mic"
    // was saved but is unplugged, findData gives -1 and entry 0 is selected; the saved name stays
    // in the store until save is pressed.
    const int index = box->findData(name, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    box->setCurrentIndex(index < 0 ? 0 : index);
}

QString stored(const QComboBox *box)
{
    return box->currentData().toString();
}

} // namespace

CallsSettingsWidget::CallsSettingsWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui_CallsSettingsWidget)
    , settings(KorvainSettings::Settings::instance())
    , defaultInputItem(QStringLiteral("Default"))
    , defaultOutputItem(QStringLiteral("Default"))
{
    ui->setupUi(this);

    const QByteArray style =
        readFile(QStringLiteral(":/") + QStringLiteral("style/newStyle") +
                 QStringLiteral("/qss/Forms/Settings/CallsSettingsWidget.qss"));
    // Keeps only what precedes the first NUL byte: "ab\0cd" becomes "ab". Without one, indexOf
    // gives -1 and the whole text is used.
    const int end = style.indexOf('\0');
    setStyleSheet(QString::fromLatin1(end < 0 ? style : style.left(end)));

    connect(ui->openDialogButton, &QPushButton::clicked, this,
            &CallsSettingsWidget::onOpenDialogButtonClick);
    connect(ui->save, &QPushButton::clicked, this, &CallsSettingsWidget::onSaveClick);
    // clicked comes only from the user, not from setChecked, so loading the page doesn't set off a
    // comparison here.
    connect(ui->mediaStreamerGroupBox, &QGroupBox::clicked, this,
            &CallsSettingsWidget::settingsUpdated);
    // Unlike clicked, currentTextChanged also fires while code clears and fills a box, which is
    // why loadSettings hides the button at its end.
    for (QComboBox *box : {ui->comboBox, ui->comboBox_2, ui->comboBox_sdp})
        connect(box, &QComboBox::currentTextChanged, this, &CallsSettingsWidget::settingsUpdated);

    ui->save->hide();
}

CallsSettingsWidget::~CallsSettingsWidget()
{
    // Frees only the struct of pointers; the controls are children of this widget and go with it.
    delete ui;
}

void CallsSettingsWidget::setDeviceLister(DeviceLister function)
{
    lister() = std::move(function);
}

QStringList CallsSettingsWidget::deviceNames(QAudio::Mode mode)
{
    QStringList names;
    if (lister()) {
        names = lister()(mode);
    } else {
        for (const QAudioDeviceInfo &device : QAudioDeviceInfo::availableDevices(mode))
            names << device.deviceName();
    }
    // A nameless entry (some ALSA listings have them) would match a name never stored.
    names.removeAll(QString());
    // The name is all that is stored, so two entries with one name could not be told apart on the
    // next load.
    names.removeDuplicates();
    return names;
}

void CallsSettingsWidget::loadSettings()
{
    ++loadCount;
    // The fields are set before the controls, because filling the boxes below already runs
    // settingsUpdated against them.
    usedStreamer = settings->isUsedStreamer();
    streamerDirPath = settings->streamerSharedDirPath();
    audioInputName = settings->preferredAudioInput();
    audioOutputName = settings->preferredAudioOutput();
    sdpSemantics = settings->sdpSemantics();

    ui->mediaStreamerGroupBox->setChecked(usedStreamer);
    ui->sharedDirPath->setText(streamerDirPath);
    ui->save->hide();

    ui->comboBox_sdp->clear();
    ui->comboBox_sdp->addItem(tr("Режим совместимости"), 2);
    ui->comboBox_sdp->addItem(tr("Новая версия"), 0);
    ui->comboBox_sdp->addItem(tr("Старая версия"), 1);
    // The entries are not in numeric order: a stored 0 is found at index 1. A value not in the
    // list gives -1 and selects entry 0, whose data is 2.
    const int sdpIndex = ui->comboBox_sdp->findData(sdpSemantics);
    ui->comboBox_sdp->setCurrentIndex(sdpIndex < 0 ? 0 : sdpIndex);

    fillDevices(ui->comboBox, defaultInputItem, deviceNames(QAudio::AudioInput));
    selectStored(ui->comboBox, audioInputName);
    fillDevices(ui->comboBox_2, defaultOutputItem, deviceNames(QAudio::AudioOutput));
    selectStored(ui->comboBox_2, audioOutputName);

    // Filling the boxes may have shown the button, for instance while the speaker list was still
    // empty.
    ui->save->hide();
}

void CallsSettingsWidget::settingsUpdated()
{
    const bool changed = ui->mediaStreamerGroupBox->isChecked() != usedStreamer ||
                         ui->sharedDirPath->text() != streamerDirPath ||
                         stored(ui->comboBox) != audioInputName ||
                         stored(ui->comboBox_2) != audioOutputName ||
                         ui->comboBox_sdp->currentData().toInt() != sdpSemantics;
    ui->save->setVisible(changed);
}

QString CallsSettingsWidget::chooseDirectory()
{
    const QString caption = tr("Разделяемый каталог.");
    // Owned by this function: the dialog goes once it is closed, or with the page (a log-out).
    HeapModal<QFileDialog> dialog(this, caption, streamerDirPath);
    dialog->setFileMode(QFileDialog::Directory);
    if (settings->autoCollapse()) {
        dialog->setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog |
                           QFileDialog::DontResolveSymlinks);
        // Must come before exec, which doesn't return until the dialog is closed.
        emit newWatchedWidget(dialog.get());
    } else {
        dialog->setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    }
    // The dialog may have been destroyed along with the page while exec ran, so the pointer is
    // tested before it is used.
    if (dialog.exec() != QDialog::Accepted || !dialog)
        return QString();
    return dialog->selectedFiles().value(0);
}

void CallsSettingsWidget::onOpenDialogButtonClick()
{
    const QString path = chooseDirectory();
    // The empty path is tested first: after a log-out the page itself may be gone, and the short
    // circuit then keeps streamerDirPath from being read.
    if (path.isEmpty() || path == streamerDirPath)
        return;
    ui->sharedDirPath->setText(path);
    // No signal of the path field is connected, so the comparison has to be run by hand.
    settingsUpdated();
}

void CallsSettingsWidget::onSaveClick()
{
    usedStreamer = ui->mediaStreamerGroupBox->isChecked();
    settings->setIsUsedStreamer(usedStreamer);
    streamerDirPath = ui->sharedDirPath->text();
    settings->setStreamerSharedDirPath(streamerDirPath);
    audioInputName = stored(ui->comboBox);
    settings->setPreferredAudioInput(audioInputName);
    audioOutputName = stored(ui->comboBox_2);
    settings->setPreferredAudioOutput(audioOutputName);
    sdpSemantics = ui->comboBox_sdp->currentData().toInt();
    settings->setSdpSemantics(sdpSemantics);
    ui->save->hide();
}
