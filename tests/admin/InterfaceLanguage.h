#pragma once

#include <QCoreApplication>
#include <QString>
#include <QTranslator>

// One interface language installed as the application installs it: the client's own texts and,
// for Russian, Qt's own (standard buttons, edit menus) after them; both removed when it goes.
class InterfaceLanguage {
public:
    explicit InterfaceLanguage(const QString &language)
    {
        const QString folder = QStringLiteral(":/translations/");
        loaded = own.load(language, folder);
        QCoreApplication::installTranslator(&own);
        if (language == QLatin1String("ru")) {
            loaded = qt.load(QStringLiteral("widgets_ru"), folder) && loaded;
            QCoreApplication::installTranslator(&qt);
        }
    }
    ~InterfaceLanguage()
    {
        QCoreApplication::removeTranslator(&qt);
        QCoreApplication::removeTranslator(&own);
    }
    InterfaceLanguage(const InterfaceLanguage &) = delete;
    InterfaceLanguage &operator=(const InterfaceLanguage &) = delete;

    bool isLoaded() const { return loaded; }

private:
    QTranslator own;
    QTranslator qt;
    bool loaded = false;
};
