#pragma once

#include <QString>

#include <map>

// One entry of the server error catalogue.
struct ServerErrorInfo {
    int category = 0;
    int reserved1 = 0; // 0 in every entry; kept because ServerError hands them out
    int reserved2 = 0;
    QString ruTitle;
    QString ruText;
    QString enTitle;
    QString enText;
};

// The codes the client knows, filled at start-up from the generated table.
extern const std::map<int, ServerErrorInfo> serverErrors;

// The code's text in the interface language; empty for an unknown code. An empty text of the
// chosen language stays empty: it never falls back to the other language or to the title.
QString serverErrorText(int code);
// A copy of the code's entry; an empty entry for an unknown code.
ServerErrorInfo serverErrorInfo(int code);

// A server error code together with its catalogue entry.
class ServerError {
public:
    explicit ServerError(int code);

    int code() const { return errorCode; }
    int category() const { return info.category; }
    int reserved1() const { return info.reserved1; }
    int reserved2() const { return info.reserved2; }
    // Russian or English, by the interface language.
    QString title() const;
    QString text() const;

    // "ru" when the interface language is Russian, else "en".
    static QString languageCode();

private:
    int errorCode;
    ServerErrorInfo info;
};
