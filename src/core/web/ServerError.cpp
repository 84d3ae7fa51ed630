/*
 * Looks up server error codes in the catalogue and picks the Russian or the English wording. The
 * interface language is asked for on every call rather than kept in the object, so a ServerError
 * that already exists follows a change of language.
 */
#include "core/web/ServerError.h"

#include "app/Settings.h"
#include "common/Helpers.h"

namespace {

bool interfaceIsRussian()
{
    // Only Russian has texts of its own; English, German and French all read the English ones.
    return languageFromName(KorvainSettings::Settings::instance()->language()) == 1;
}

} // namespace

QString serverErrorText(int code)
{
    const auto it = serverErrors.find(code);
    if (it == serverErrors.end())
        return QString();
    return interfaceIsRussian() ? it->second.ruText : it->second.enText;
}

ServerErrorInfo serverErrorInfo(int code)
{
    const auto it = serverErrors.find(code);
    // An unknown code gives category 0 and null strings, the same as a known entry with nothing
    // filled in.
    return it == serverErrors.end() ? ServerErrorInfo() : it->second;
}

ServerError::ServerError(int code)
    : errorCode(code)
    , info(serverErrorInfo(code))
{
}

QString ServerError::title() const
{
    return languageCode() == QLatin1String("ru") ? info.ruTitle : info.enTitle;
}

QString ServerError::text() const
{
    return languageCode() == QLatin1String("ru") ? info.ruText : info.enText;
}

QString ServerError::languageCode()
{
    return interfaceIsRussian() ? QStringLiteral("ru") : QStringLiteral("en");
}
