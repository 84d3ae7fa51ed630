#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QWindow>

#include <chrono>

// Writes the monotonic clock (ns) into the file named by KORVAIN_BENCH_SHOWN_FILE when a
// top-level window is first exposed, so the start-up benchmark can time it from the spawn.
class ShownStamp : public QObject {
public:
    static void installIfAsked()
    {
        const QString path = qEnvironmentVariable("KORVAIN_BENCH_SHOWN_FILE");
        if (!path.isEmpty())
            QCoreApplication::instance()->installEventFilter(new ShownStamp(path));
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Expose)
            return false;
        const auto *window = qobject_cast<QWindow *>(watched);
        if (!window || !window->isTopLevel() || !window->isExposed())
            return false;
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(
                QByteArray::number(static_cast<qint64>(std::chrono::nanoseconds(now).count())));
        QCoreApplication::instance()->removeEventFilter(this);
        deleteLater();
        return false;
    }

private:
    explicit ShownStamp(const QString &path)
        : path(path)
    {
    }

    QString path;
};
