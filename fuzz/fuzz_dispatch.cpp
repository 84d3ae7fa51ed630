// Arbitrary frames through the incoming dispatcher, as if the socket had delivered them. No
// socket is ever opened: sends end at the tap.
#include "FuzzSandbox.h"
#include "app/ServerParameters.h"
#include "core/web/WSClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cstdlib>

static QGuiApplication *app = nullptr;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    app = FuzzSandbox::start(argc, argv, "fuzz-dispatch");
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
