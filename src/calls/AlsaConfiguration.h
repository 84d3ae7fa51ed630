#pragma once

#include <QStringList>

// Where ALSA's configuration is read from, found as ALSA finds it: the top files, the files and
// folders their hooks load (names built by functions from the environment, and per sound card
// from its number and driver), the files they include, and so on in each of those. A part of a
// name only known as ALSA runs stands for any name: its folder is watched whole, and every file
// in it that could be loaded is read.
struct AlsaConfiguration {
    QStringList files;       // the top files, and what is loaded or included by name
    QStringList directories; // loaded whole, or holding files that may be loaded
    QStringList contents;    // the list of cards, whose cards have files of their own

    // Reads `tops` and all they lead to, with the cards of the kernel's list `cards` (none when
    // empty). The environment is this process's, as ALSA's is.
    static AlsaConfiguration read(const QStringList &tops, const QString &cards = QString());
    // The top files ALSA starts from in this environment.
    static QStringList tops();

    bool operator==(const AlsaConfiguration &other) const
    {
        return files == other.files && directories == other.directories &&
               contents == other.contents;
    }
    bool operator!=(const AlsaConfiguration &other) const { return !(*this == other); }
};
