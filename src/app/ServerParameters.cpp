#include "app/ServerParameters.h"

#include "common/Helpers.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonValue>

#include <cmath>

namespace {
// The marker's text up to its first zero byte; empty when the file is missing or unreadable.
QString readMarker(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray content = file.readAll();
    const int zero = content.indexOf('\0');
    if (zero >= 0)
        content.truncate(zero);
    return QString::fromUtf8(content);
}
// "MAX_FILE_SIZE": a JSON number alone, a whole one; past what the client takes it is the most it
// takes, not the default. A size below 0 is no limit at all and gives the default, as a text does.
qint64 fileSizeLimit(const QJsonValue &value)
{
    if (!value.isDouble())
        return ServerParameters::DefaultMaxFileSize;
    if (const std::optional<qint64> bytes = jsonToInteger<qint64>(value, Fraction::Refused)) {
        if (*bytes < 0)
            return ServerParameters::DefaultMaxFileSize;
        return qMin(*bytes, ServerParameters::MostFileSize);
    }
    // A fraction, or a whole number past qint64.
    const double number = value.toDouble();
    if (number > 0 && std::floor(number) == number)
        return ServerParameters::MostFileSize;
    return ServerParameters::DefaultMaxFileSize;
}

// Update packages are built per platform.
#ifdef Q_OS_WIN
const char UpdateTargetBase[] = "mirwex_win";
#else
const char UpdateTargetBase[] = "mirwex_linux";
#endif

} // namespace

ServerParameters *ServerParameters::instance()
{
    // Never deleted: the connection and the encryption service use it until the process ends.
    static ServerParameters *parameters =
        new ServerParameters(QCoreApplication::applicationDirPath() + QStringLiteral("/update"));
    return parameters;
}

ServerParameters::ServerParameters(const QString &updateMarkerPath)
    : markerPath(updateMarkerPath)
    , target(QLatin1String(UpdateTargetBase))
{
    const QString marker = readMarker(markerPath);
    if (marker == QLatin1String("no"))
        target = marker;
    else if (!marker.isEmpty())
        target = QStringLiteral("%1_%2").arg(target, marker);
}

void ServerParameters::fromJson(const QJsonObject &json)
{
    const auto string = [&json](const char *key, const QString &fallback = QString()) {
        return json.value(QLatin1String(key)).toString(fallback);
    };
    const auto flag = [&json](const char *key) {
        return json.value(QLatin1String(key)).toBool(false);
    };
    const auto number = [&json](const char *key, int fallback) {
        return jsonNumberToInt(json.value(QLatin1String(key)), fallback);
    };

    Announced read;
    read.callHtmlUrl = string("CALL_HTML_URL");
    read.filesUrl = string("FILES_URL");
    read.landingPage = string("LANDING_PAGE");
    read.hiddenLogins = flag("HIDDEN_LOGINS");
    read.searchLength = number("SEARCH_LENGTH", 0);
    read.loginLength = number("LOGIN_LENGTH", read.searchLength);
    read.usernameLength = number("USERNAME_LENGTH", read.loginLength);
    read.maxFileSize = fileSizeLimit(json.value(QLatin1String("MAX_FILE_SIZE")));
    read.serverVersion = string("SERVER_VERSION", QStringLiteral("null"));
    if (read.serverVersion.startsWith(QLatin1Char('v')))
        read.serverVersion.remove(0, 1);
    read.hiddenCalls = flag("HIDDEN_CALLS");
    read.allowDisablingPasswordRequestOnMinimizing =
        flag("ALLOW_DISABLING_PASSWORD_REQUEST_ON_MINIMIZING");
    read.enableAdminInvite = flag("ENABLE_ADMIN_INVITE");
    read.bbbUrl = string("BBB_URL");
    read.clientRemoteControlUrl = string("CLIENT_REMOTE_CONTROL_URL");
    announced = read;
}

QString ServerParameters::clientRemoteControlUrl() const
{
    // Only the scheme: an "https" further on (a path or a query naming another address) stays.
    const QString &url = announced.clientRemoteControlUrl;
    if (url.startsWith(QLatin1String("https:")))
        return QStringLiteral("wss") + url.mid(5);
    return url;
}
