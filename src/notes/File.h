#pragma once

#include "notes/Node.h"

namespace logic {
namespace note {

// A file kept in the vault; the file itself is stored encrypted by the file service.
class File : public Node {
    Q_OBJECT
    Q_PROPERTY(QString keyFile READ keyFile WRITE setKeyFile NOTIFY keyFileChanged)
    Q_PROPERTY(QString size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(QString type READ type WRITE setType NOTIFY typeChanged)
    KORVAIN_NOTE_KIND(Type::FileType, false)
public:
    explicit File(QObject *parent = nullptr);

    QJsonValue toOldJson() const override;
    void fromOldJson(const QJsonValue &json) override;
    void fromValueJson(const QJsonObject &json) override;
    QJsonObject toValueJson() const;

    QString keyFile() const { return m_keyFile; }
    QString size() const { return m_size; }
    QString type() const { return m_type; }

    // Fills the entry from a local file before its upload.
    Q_INVOKABLE void create(QUrl url);

public slots:
    void setKeyFile(QString key);
    void setSize(QString size);
    void setType(QString type);

signals:
    void keyFileChanged(QString keyFile);
    void sizeChanged(QString size);
    void typeChanged(QString type);

private:
    QString m_keyFile;
    QString m_size;
    QString m_type;
};

} // namespace note
} // namespace logic
