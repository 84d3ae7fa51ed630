/*
 * Each getter builds its validator on the first call and keeps it in a local static; the
 * initialiser below makes those first calls, and accepts runs a validator over a text.
 */
#include "app/ValueValidators.h"

#include <QRegExp>
#include <QRegExpValidator>
#include <QString>

namespace {
const QRegExpValidator *makeValidator(const char *pattern)
{
    return new QRegExpValidator(
        QRegExp(QString::fromLatin1(pattern), Qt::CaseSensitive, QRegExp::RegExp), nullptr);
}

// Builds all three before main, whichever translation unit asks first.
[[maybe_unused]] const bool builtBeforeMain = ValueValidators::email() &&
                                              ValueValidators::forbiddenLoginCharacters() &&
                                              ValueValidators::passwordCharacters();
} // namespace

const QRegExpValidator *ValueValidators::email()
{
    static const QRegExpValidator *validator = makeValidator(
        R"re(((?!\.)([.]?[_a-zA-Z0-9-]+)*)@([.]?[a-zA-Z0-9-]{2,})+(\.[a-zA-Z]{2,6}))re");
    return validator;
}

const QRegExpValidator *ValueValidators::forbiddenLoginCharacters()
{
    // Acceptable here means a bad login: "a--b" matches, "a-b" and the empty text do not.
    static const QRegExpValidator *validator = makeValidator(R"re(.*([^-._A-Za-z0-9]|--|__).*)re");
    return validator;
}

const QRegExpValidator *ValueValidators::passwordCharacters()
{
    static const QRegExpValidator *validator = makeValidator(R"re(([a-zA-Z0-9-+=_`~!@#$%^&]*))re");
    return validator;
}

bool ValueValidators::accepts(const QRegExpValidator *validator, const QString &text)
{
    // validate takes both arguments by non-const reference, hence the copy; an Intermediate result
    // counts as a refusal.
    QString input = text;
    int position = 0;
    return validator->validate(input, position) == QValidator::Acceptable;
}
