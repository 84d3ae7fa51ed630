#include "app/Application.h"

#include "admin/CompositeProperty.h"
#include "admin/PropertyAdapter.h"
#include "admin/PropertyController.h"
#include "app/BuiltIns.h"
#include "app/ClipboardProxy.h"
#include "app/EmailValue.h"
#include "app/IdValue.h"
#include "app/ImageProvider.h"
#include "app/LatinValue.h"
#include "app/NotEmptyString.h"
#include "app/PasswordValue.h"
#include "app/ResourcePictures.h"
#include "app/Settings.h"
#include "app/SingleApplicationGuard.h"
#include "app/StringValue.h"
#include "common/Helpers.h"
#include "core/web/TrustedRoots.h"
#include "platform/GuardKey.h"
#include "platform/SessionEvents.h"
#include "ui/main/AppSectionController.h"
#include "ui/main/AppSectionInfo.h"
#include "ui/main/InactivityMonitor.h"
#include "ui/main/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QQmlEngine>
#include <QTranslator>

#ifdef Q_OS_WIN
#include <windows.h>
#include <wtsapi32.h>
#endif

namespace {
const QString TranslationsDir = QStringLiteral(":/translations/");
const char *const TranslationNames[] = {"en", "ru", "de", "fr"};
constexpr int Russian = 1;
} // namespace

Application::Application()
    : QObject(nullptr)
    , Singletone<Application>(this)
{
    // Relative paths ("update", "webRTC.config") are the program directory's.
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    QCoreApplication::setApplicationName(QStringLiteral("Korvain"));
    QCoreApplication::setOrganizationName(QLatin1String(BuiltIns::OrganisationName));
    ResourcePictures::install();

    QFontDatabase::addApplicationFont(QStringLiteral(":/ttf/OpenSans-Regular.ttf"));
    QFontDatabase::addApplicationFont(QStringLiteral(":/ttf/OpenSans-SemiBold.ttf"));

    installTranslator();
}

Application::~Application()
{
    delete mainWindow;
    delete monitor;
    delete qmlEngine;
}

QQmlEngine *Application::engine() const
{
    if (!qmlEngine) {
        qmlEngine = new QQmlEngine(const_cast<Application *>(this));
        qmlEngine->addImageProvider(QStringLiteral("icons"), new ImageProvider);
    }
    return qmlEngine;
}

void Application::registerQmlTypes()
{
    const QString uncreatable = QStringLiteral("Uncreatable type");
    Singletone<Application>::registerQmlSingleton("Korvain.App", 1, 0, "App");
    qmlRegisterUncreatableType<AppSectionInfo>("Korvain.App", 1, 0, "AppSectionInfo", uncreatable);
    qmlRegisterUncreatableType<AppSectionController>("Korvain.App", 1, 0, "AppSectionController",
                                                     uncreatable);

    // Known before any page reads them: QML met one first registered by a property read as "not
    // a value type", and a field then had no object to save into.
    qRegisterMetaType<NotEmptyString>();
    qRegisterMetaType<StringValue>();
    qRegisterMetaType<LatinValue>();
    qRegisterMetaType<EmailValue>();
    qRegisterMetaType<PasswordValue>();
    qRegisterMetaType<IdValue>();

    qmlRegisterUncreatableType<CompositeProperty>("Korvain.Common", 1, 0, "CompositeProperty",
                                                  uncreatable);
    qmlRegisterType<PropertyAdapter>("Korvain.Common", 1, 0, "PropertyAdapter");
    qmlRegisterType<PropertyController>("Korvain.Common", 1, 0, "PropertyController");
    qmlRegisterType<ClipboardProxy>("Korvain.Common", 1, 0, "Clipboard");
}

int Application::run()
{
    // A start that resumes a server connects as soon as the window is up: its CA list is read
    // meanwhile, off the GUI thread. At the server selection it waits for a server to be chosen.
    if (!KorvainSettings::Settings::instance()->lastConnectedServer().isEmpty())
        TrustedRoots::preload();
    createMainWindow();

    SingleApplicationGuard guard(GuardKey::key());
    if (!guard.tryToRun())
        return 0;

    // Only now: the files may be the running instance's decrypted temporaries.
    removeTemporaryFiles();

    connectMainWindow(guard);
    mainWindow->show();
    registerSessionNotifications();
    return QApplication::exec();
}

void Application::startInactivityMonitoring()
{
    auto *next = new InactivityMonitor(KorvainSettings::Settings::instance());
    delete monitor;
    monitor = next;
    connectCollapse(monitor);
}

void Application::stopInactivityMonitoring()
{
    delete monitor;
    monitor = nullptr;
}

void Application::installTranslator()
{
    auto *translator = new QTranslator(this);
    const int language = languageFromName(KorvainSettings::Settings::instance()->language());
    translator->load(QLatin1String(TranslationNames[language]), TranslationsDir);
    // Even empty: the source texts are Russian, so nothing loaded leaves the interface Russian.
    QCoreApplication::installTranslator(translator);

    if (language == Russian) {
        auto *widgets = new QTranslator(this);
        if (widgets->load(QStringLiteral("widgets_ru"), TranslationsDir))
            QCoreApplication::installTranslator(widgets);
    }
}

void Application::removeTemporaryFiles()
{
    // Qt's default temporary-file names begin with the application name and a point.
    const QString tempPath = QDir::tempPath();
    // A TMPDIR that does not exist reads as "", which QDir takes for the program directory.
    if (tempPath.isEmpty())
        return;
    QDir temp(tempPath);
    const QStringList leftovers =
        temp.entryList({QCoreApplication::applicationName() + QStringLiteral(".*")},
                       QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : leftovers)
        temp.remove(name);
}

QWidget *Application::window() const
{
    return mainWindow;
}

void Application::createMainWindow()
{
    delete mainWindow;
    mainWindow = new MainWindow;
}

void Application::connectMainWindow(SingleApplicationGuard &guard)
{
    connect(&guard, &SingleApplicationGuard::raiseAndShine, mainWindow,
            &MainWindow::showApplication);
    connect(mainWindow, &MainWindow::sessionStarted, this,
            &Application::startInactivityMonitoring);
    connect(mainWindow, &MainWindow::settingsChanged, this,
            &Application::startInactivityMonitoring);
    connect(mainWindow, &MainWindow::sessionLocked, this, &Application::stopInactivityMonitoring);
}

void Application::connectSessionEvents()
{
    connect(sessionEvents, &SessionEvents::suspending, mainWindow,
            &MainWindow::hibernationCollapse);
    connect(sessionEvents, &SessionEvents::sessionUnlocked, mainWindow,
            &MainWindow::hibernationCollapse);
}

void Application::connectCollapse(InactivityMonitor *inactivity)
{
    // Monitoring may start before run() has made the window.
    if (!mainWindow)
        return;
    connect(inactivity, &InactivityMonitor::triggered, mainWindow, &MainWindow::makeCollapse);
}

void Application::registerSessionNotifications()
{
#ifdef Q_OS_WIN
    // The main window's native events receive them.
    WTSRegisterSessionNotification(GetActiveWindow(), NOTIFY_FOR_ALL_SESSIONS);
#endif
    sessionEvents = SessionEvents::create(this);
    connectSessionEvents();
}
