#include "app/DebugLogHandler.h"

#include "common/Helpers.h"
#include "platform/LogDirectory.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMutex>
#include <QScreen>
#include <QTextEdit>
#include <QThread>
#include <QTime>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Never destroyed: messages logged while the process shuts down still find them.
QFile *logFile()
{
    static QFile *file = new QFile;
    return file;
}

QBasicMutex logLock;
QWidget *console = nullptr; // never destroyed while the process runs

constexpr int CategoryWidth = 30;

const char *typeTag(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return " D ";
    case QtWarningMsg:
        return " W ";
    case QtCriticalMsg:
        return " C ";
    case QtFatalMsg:
        return " F ";
    case QtInfoMsg:
        return " I ";
    }
    return " H ";
}

// Widgets belong to the GUI thread, and a widget may itself log: the text goes there queued.
void appendToConsole(const QString &text)
{
    if (!console || !QCoreApplication::instance())
        return;
    QWidget *window = console;
    QMetaObject::invokeMethod(
        window,
        [window, text] {
            auto *memo = window->findChild<QTextEdit *>(QStringLiteral("debug_memo"));
            if (!memo)
                return;
            memo->moveCursor(QTextCursor::End);
            memo->insertPlainText(text);
            memo->moveCursor(QTextCursor::End);
        },
        Qt::QueuedConnection);
}

void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QMutexLocker locker(&logLock);

    QString line = QTime::currentTime().toString(QStringLiteral("hh:mm.sszzz"));
    line += QLatin1String(typeTag(type));
    line += QString::fromLatin1(context.category ? context.category : "")
                .leftJustified(CategoryWidth, QLatin1Char(' '));
    line += QLatin1Char(' ');
    line += message;
    line += QLatin1Char('\n');
    const QByteArray bytes = line.toUtf8();

    std::fprintf(stdout, "%s", bytes.constData());
    std::fflush(stdout);

    // Writing to a file that is not open makes Qt warn, which would come straight back here.
    QFile *file = logFile();
    if (file->isOpen()) {
        file->write(bytes);
        file->flush();
    }

    QThread::msleep(1);
    if (type == QtFatalMsg)
        std::abort();

    appendToConsole(message);
}

// Owner-only: the log may show what the user did.
void openLogFile()
{
    const QString path = LogDirectory::filePath(QStringLiteral("mirwex.log"));
    QFile *file = logFile();
    file->setFileName(path);
    if (path.isEmpty())
        return;
#ifdef Q_OS_UNIX
    // Created with these permissions, so that no one else can open it in between.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return;
    // A file left by an older version may carry wider permissions.
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    if (!file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle))
        ::close(fd);
#else
    if (file->open(QIODevice::WriteOnly))
        file->setPermissions(QFile::ReadOwner | QFile::WriteOwner);
#endif
}

void buildConsole()
{
    auto *window = new QWidget;
    auto *layout = new QHBoxLayout(window);
    auto *memo = new QTextEdit(window);
    memo->setObjectName(QStringLiteral("debug_memo"));
    layout->addWidget(memo);
    window->setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        window->setGeometry(area.left(), area.bottom() - 199, area.width(), 200);
    }
    window->show();
    console = window;
}

} // namespace

void installQDebugHandler()
{
    qInfo() << "void installQDebugHandler()";
    const QString marker = QCoreApplication::applicationDirPath() + QStringLiteral("/debug");
    openLogFile();
    if (isExistingFile(marker))
        buildConsole();
    qInstallMessageHandler(messageHandler);
}
