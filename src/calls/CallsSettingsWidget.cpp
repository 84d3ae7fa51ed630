#include "calls/CallsSettingsWidget.h"

#include "app/Settings.h"
#include "common/Helpers.h"
#include "ui/widgets/ModalHooks.h"

#include "ui_CallsSettingsWidget.h"

#include <QAudioDeviceInfo>
#include <QFileDialog>

namespace {

CallsSettingsWidget::DeviceLister &lister()
{
    static CallsSettingsWidget::DeviceLister function;
    return function;
}

// Selects the entry whose text is `name`; the first entry ("Default") when there is none.
void selectText(QComboBox *box, const QString &name)
{
    const int index = box->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    box->setCurrentIndex(index < 0 ? 0 : index);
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
    const int end = style.indexOf('\0');
    setStyleSheet(QString::fromLatin1(end < 0 ? style : style.left(end)));

    connect(ui->openDialogButton, &QPushButton::clicked, this,
            &CallsSettingsWidget::onOpenDialogButtonClick);
    connect(ui->save, &QPushButton::clicked, this, &CallsSettingsWidget::onSaveClick);
    connect(ui->mediaStreamerGroupBox, &QGroupBox::clicked, this,
            &CallsSettingsWidget::settingsUpdated);
    for (QComboBox *box : {ui->comboBox, ui->comboBox_2, ui->comboBox_sdp})
        connect(box, &QComboBox::currentTextChanged, this, &CallsSettingsWidget::settingsUpdated);

    ui->save->hide();
}

CallsSettingsWidget::~CallsSettingsWidget()
{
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
    names.removeDuplicates();
    return names;
}

void CallsSettingsWidget::loadSettings()
{
    ++loadCount;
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
    const int sdpIndex = ui->comboBox_sdp->findData(sdpSemantics);
    ui->comboBox_sdp->setCurrentIndex(sdpIndex < 0 ? 0 : sdpIndex);

    const QStringList inputs = deviceNames(QAudio::AudioInput);
    ui->comboBox->clear();
    ui->comboBox->addItem(defaultInputItem);
    ui->comboBox->addItems(inputs);
    selectText(ui->comboBox, audioInputName);

    const QStringList outputs = deviceNames(QAudio::AudioOutput);
    ui->comboBox_2->clear();
    ui->comboBox_2->addItem(defaultOutputItem);
    ui->comboBox_2->addItems(outputs);
    selectText(ui->comboBox_2, audioOutputName);

    ui->save->hide();
}

void CallsSettingsWidget::settingsUpdated()
{
    const bool changed = ui->mediaStreamerGroupBox->isChecked() != usedStreamer ||
                         ui->sharedDirPath->text() != streamerDirPath ||
                         ui->comboBox->currentText() != audioInputName ||
                         ui->comboBox_2->currentText() != audioOutputName ||
                         ui->comboBox_sdp->currentData().toInt() != sdpSemantics;
    ui->save->setVisible(changed);
}

QString CallsSettingsWidget::chooseDirectory()
{
    const QString caption = tr("Разделяемый каталог.");
    // Owned by this function: the dialog goes once it is closed.
    QFileDialog dialog(this, caption, streamerDirPath);
    dialog.setFileMode(QFileDialog::Directory);
    if (settings->autoCollapse()) {
        dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog |
                          QFileDialog::DontResolveSymlinks);
        emit newWatchedWidget(&dialog);
    } else {
        dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    }
    if (ModalHooks::exec(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

void CallsSettingsWidget::onOpenDialogButtonClick()
{
    const QString path = chooseDirectory();
    if (path.isEmpty() || path == streamerDirPath)
        return;
    ui->sharedDirPath->setText(path);
    settingsUpdated();
}

void CallsSettingsWidget::onSaveClick()
{
    usedStreamer = ui->mediaStreamerGroupBox->isChecked();
    settings->setIsUsedStreamer(usedStreamer);
    streamerDirPath = ui->sharedDirPath->text();
    settings->setStreamerSharedDirPath(streamerDirPath);
    audioInputName = ui->comboBox->currentText();
    settings->setPreferredAudioInput(audioInputName);
    audioOutputName = ui->comboBox_2->currentText();
    settings->setPreferredAudioOutput(audioOutputName);
    sdpSemantics = ui->comboBox_sdp->currentData().toInt();
    settings->setSdpSemantics(sdpSemantics);
    ui->save->hide();
}
