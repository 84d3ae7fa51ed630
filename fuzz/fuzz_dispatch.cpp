// Arbitrary frames through the incoming dispatcher, as if the socket had delivered them. No
// socket is ever opened: sends end at the tap.
#include "app/ServerParameters.h"
#include "core/web/WSClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdlib>

static QGuiApplication *app = nullptr;

// Qt 5.15's JSON parser loses its partial containers on some malformed input (a repeated key in
// an unclosed object); reproduced with QJsonDocument::fromJson alone, outside our code. The
// suppression needs whole allocation stacks: Qt is built without frame pointers.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:QJsonDocument::fromJson\n";
}

extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Settings and data go to a private directory, never the user's.
    static QByteArray pattern =
        QFile::encodeName(QDir::tempPath() + QStringLiteral("/korvain-fuzz-dispatch-XXXXXX"));
    if (!mkdtemp(pattern.data()))
        abort();
    std::atexit([] { QDir(QFile::decodeName(pattern)).removeRecursively(); });
    for (const char *variable :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QByteArray path = pattern + '/' + QByteArray(variable).toLower();
        QDir().mkpath(QFile::decodeName(path));
        QFile::setPermissions(QFile::decodeName(path),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(variable, path);
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app = new QGuiApplication(*argc, *argv);
    QCoreApplication::setApplicationName(QStringLiteral("Korvain"));
    WSClient::instance()->setFrameTap([](const QString &) {});
    // Any 32 bytes: the stored keys in the input decrypt under it or fail.
    ServerParameters::instance()->setPrivateKeyKey(QByteArray(32, 'k'));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ServerParameters *params = ServerParameters::instance();
    // Logged in: a "login" without a key would otherwise make an RSA-4096 pair per input.
    // "save_user_keys" still takes the decryption path.
    params->setLoggedIn(true);
    if (params->privateKeyKey().isEmpty())
        params->setPrivateKeyKey(QByteArray(32, 'k'));

    WSClient::instance()->injectFrame(
        QString::fromUtf8(reinterpret_cast<const char *>(data), int(size)));
    // Items of a replaced contact list and found search items go here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
