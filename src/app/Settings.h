#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

class QFileInfo;
class QVariant;
class QWidget;
class ServerParameters;
class ZD_Crypt;

namespace KorvainSettings {

// The client's persistent settings: global values, the session kept per server and the
// options kept per user, under key names that every part of the client shares. Each write
// reaches the disk at once, in an owner-only file.
class Settings : public QSettings {
    Q_OBJECT
public:
    // What rememberFile noted about a file when it first saw it.
    struct FileRecord {
        QString hash;     // MD5 of the content, lowercase hex
        QString modified; // last modification, Qt::TextDate
        qint64 size = 0;
    };

    // Created on first use, after the organisation and application names are set; never deleted.
    static Settings *instance();

    // Public so that tests can make a store of their own; everyone else uses instance().
    Settings();
    ~Settings() override;

    // Lowercase hex SHA-256 (salted) of "currentServer": the key of the per-server values.
    QString serverKey() const;

    QStringList servers() const;
    void addServer(const QString &server);
    void removeServer(const QString &server);
    void updateServer(const QString &oldServer, const QString &newServer);

    QString currentServer() const;
    void setCurrentServer(const QString &server);
    QString lastConnectedServer() const;
    void setLastConnectedServer(const QString &server);
    QString language() const;
    void setLanguage(const QString &language);
    bool isUpdate() const;
    void setIsUpdate(bool update);
    QString preferredAudioInput() const;
    void setPreferredAudioInput(const QString &name);
    QString preferredAudioOutput() const;
    void setPreferredAudioOutput(const QString &name);
    int sdpSemantics() const;
    void setSdpSemantics(int semantics);

    void saveGeometry(QWidget *widget);
    void restoreGeometry(QWidget *widget) const;

    QString sessionId() const;
    void setSessionId(const QString &id);
    QString sessionOtc() const;
    void setSessionOtc(const QString &otc);
    // Empties the session id and one-time code of the current server only.
    void clearSession();

    bool collapseType() const;
    void setCollapseType(int type);
    bool autoCollapse() const;
    void setAutoCollapse(bool on);
    int collapseTimeout() const; // milliseconds
    void setCollapseTimeout(int seconds);
    bool passwordRequestOnMinimizing() const;
    void setPasswordRequestOnMinimizing(bool on);
    bool isUsedStreamer() const;
    void setIsUsedStreamer(bool used);
    QString streamerSharedDirPath() const;
    void setStreamerSharedDirPath(const QString &path);

    FileRecord fileRecord(const QFileInfo &file) const;
    // Notes the file's content hash, time and size, once: an existing record is kept.
    void rememberFile(const QFileInfo &file);
    void clearFiles();

signals:
    void preferredAudioInputChanged(const QString &name);
    void preferredAudioOutputChanged(const QString &name);

private:
    Q_DISABLE_COPY(Settings)

    QString userKey(const QString &name) const;
    QString fileKey(const QFileInfo &file) const;
    void write(const QString &key, const QVariant &value);
    void persist();
    void protectFile() const;

    ZD_Crypt *crypt;
    ServerParameters *params;
};

} // namespace KorvainSettings
