#pragma once

#include <QObject>
#include <QString>

// The one microphone source shared by every call. Stand-in: it remembers the preferred device and
// whether capture runs, and captures nothing.
class AudioInput : public QObject {
    Q_OBJECT
public:
    explicit AudioInput(QObject *parent = nullptr);

    QString device() const { return preferred; }
    bool isRunning() const { return running; }

public slots:
    void start();
    void stop();
    void setAudioInput(const QString &name);

private:
    QString preferred; // empty: the system's default device
    bool running = false;
};
