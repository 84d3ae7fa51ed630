#include "app/Application.h"
#include "app/CaretBlink.h"
#include "app/CommandLine.h"
#include "app/PageProbe.h"
#include "app/QuickBackend.h"
#include "calls/AudioOutput.h"
#include "core/web/TrustedRoots.h"
#include "core/web/WSClient.h"
#include "platform/LocalZone.h"

#include <QApplication>
#include <QFile>
#include <QSurfaceFormat>
#include <QWindow>

#include <chrono>

namespace {
// For the start-up benchmark only: writes the monotonic clock (ns) into the file named by
// KORVAIN_BENCH_SHOWN_FILE when the first top-level window is exposed, then steps aside.
class ShownStamp : public QObject {
public:
    explicit ShownStamp(const QString &path)
        : path(path)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const auto *window = qobject_cast<QWindow *>(watched);
        if (event->type() != QEvent::Expose || !window || !window->isTopLevel() ||
            !window->isExposed())
            return false;
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(
                QByteArray::number(static_cast<qint64>(std::chrono::nanoseconds(now).count())));
        QCoreApplication::instance()->removeEventFilter(this);
        return false;
    }

private:
    QString path;
};
} // namespace

int main(int argc, char **argv)
{
    // Every OpenGL surface of the process, the QML screens' included, gets an alpha channel.
    QSurfaceFormat format;
    format.setAlphaBufferSize(8);
    QSurfaceFormat::setDefaultFormat(format);

    qputenv("QT_AUTO_SCREEN_SCALE_FACTOR", "1");
    qputenv("QML_DISABLE_DISK_CACHE", "1");
    LocalZone::readOnce();

    // Qt takes the rendering attributes only before the QApplication exists.
    {
        CommandLine early;
        early.parse(CommandLine::arguments(argc, argv));
        CommandLine::setRenderingAttributes(early.softwareOpenGL());
    }

    QApplication app(argc, argv);
    // Before the first QML screen: the scene graph is chosen once per process.
    QuickBackend::apply();
    const QString shownFile = qEnvironmentVariable("KORVAIN_BENCH_SHOWN_FILE");
    ShownStamp shownStamp(shownFile);
    if (!shownFile.isEmpty())
        app.installEventFilter(&shownStamp);
    CaretBlink caretBlink;
    app.installEventFilter(&caretBlink);
    QCoreApplication::setApplicationName(QStringLiteral("Korvain"));
    QCoreApplication::setApplicationVersion(QStringLiteral("v3.8.7"));

    CommandLine commandLine;
    commandLine.parse(QCoreApplication::arguments());

    Application::registerQmlTypes();
    {
        Application application;
        // For the benchmarks: the page after the log-in reply and the GUI thread's stalls.
        const std::unique_ptr<PageProbe> probe = PageProbe::fromEnvironment(PageProbe::clientPage());
        if (probe)
            QObject::connect(WSClient::instance(), &WSClient::login, probe.get(), &PageProbe::begin);
        application.run();
    }
    // Playback threads end here, while the statics and Qt Multimedia they use are still there.
    AudioOutput::finishAll();
    TrustedRoots::finish();
    // Neither another running instance nor how the event loop ended changes the exit code.
    return 0;
}
