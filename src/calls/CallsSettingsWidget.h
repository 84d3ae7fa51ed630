#pragma once

#include <QAudio>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class Ui_CallsSettingsWidget;

namespace KorvainSettings {
class Settings;
}

// The "calls" page of the settings section: the streamer program and its shared directory, the
// preferred microphone and speaker, and the SDP semantics of the call peer. Everything is read
// from the settings store on every opening and written back only by "save", which is shown only
// while the page differs from what was loaded.
class CallsSettingsWidget : public QWidget {
    Q_OBJECT
public:
    explicit CallsSettingsWidget(QWidget *parent = nullptr);
    ~CallsSettingsWidget() override;

    void loadSettings();

    // Test seams: how often the page was loaded; the platform's device names of one direction
    // (an empty function restores QAudioDeviceInfo).
    int loads() const { return loadCount; }
    using DeviceLister = std::function<QStringList(QAudio::Mode mode)>;
    static void setDeviceLister(DeviceLister lister);

signals:
    void newWatchedWidget(QWidget *widget);

private slots:
    void settingsUpdated();
    void onOpenDialogButtonClick();
    void onSaveClick();

private:
    Q_DISABLE_COPY(CallsSettingsWidget)

    static QStringList deviceNames(QAudio::Mode mode);
    QString chooseDirectory();

    Ui_CallsSettingsWidget *ui;
    KorvainSettings::Settings *settings;
    bool usedStreamer = false;
    QString streamerDirPath;
    QString audioInputName;
    QString audioOutputName;
    int sdpSemantics = 2;
    // What the first entry of each device list stores: "Default", in every language.
    const QString defaultInputItem;
    const QString defaultOutputItem;
    int loadCount = 0;
};
