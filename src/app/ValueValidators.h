#pragma once

class QRegExpValidator;
class QString;

// The regular-expression checks shared by every value object. Built during static
// initialisation, never changed afterwards and never destroyed, so any thread may read them.
namespace ValueValidators {
const QRegExpValidator *email();
// Matches a login that holds a forbidden character, "--" or "__".
const QRegExpValidator *forbiddenLoginCharacters();
const QRegExpValidator *passwordCharacters();

// True when the validator takes the whole text as it is.
bool accepts(const QRegExpValidator *validator, const QString &text);
} // namespace ValueValidators
