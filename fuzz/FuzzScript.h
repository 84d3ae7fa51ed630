#pragma once

// What the fuzzers over a conversation with the server share: the input is a script, one step a
// line. A line that starts with '!' is something the user or a peer does, its words separated by
// spaces; any other line is a frame as the socket delivers it. Empty lines are left out.
#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace FuzzScript {

struct Step {
    bool action = false;
    QString frame;     // a frame's text
    QStringList words; // an action's words, the '!' left out
};

// At most `limit` steps: a script of thousands of short lines would only measure the loop.
inline QList<Step> read(const uint8_t *data, size_t size, int limit = 64)
{
    QList<Step> steps;
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    for (const QByteArray &line : input.split('\n')) {
        if (steps.size() == limit)
            break;
        if (line.isEmpty())
            continue;
        Step step;
        if (line.startsWith('!')) {
            step.action = true;
            step.words = QString::fromUtf8(line.mid(1)).split(QLatin1Char(' '));
        } else {
            step.frame = QString::fromUtf8(line);
        }
        steps << step;
    }
    return steps;
}

inline int number(const QStringList &words, int at)
{
    return words.value(at).toInt();
}

// A number a frame carries. The words "~0" to "~7" name the values at the edges of what the
// client reads: 0, -1, 2^31 - 1, -2^31, 2^31, 2^53 + 1, 1e308 and the text "2147483647"; any
// other word is what number() makes of it (number() reads these words as 0). Qt writes every
// number as a double, which cannot hold 2^53 + 1: it stands in the frame as a marker until
// exactNumbers() writes it in the frame's text.
inline QJsonValue jsonNumber(const QStringList &words, int at)
{
    const QString word = words.value(at);
    if (word.size() != 2 || word.at(0) != QLatin1Char('~'))
        return number(words, at);
    switch (word.at(1).unicode()) {
    case '0':
        return 0;
    case '1':
        return -1;
    case '2':
        return 2147483647;
    case '3':
        return -2147483648.0;
    case '4':
        return 2147483648.0;
    case '5':
        return QStringLiteral("fuzz:2^53+1");
    case '6':
        return 1e308;
    case '7':
        return QStringLiteral("2147483647");
    default:
        return number(words, at);
    }
}

// A frame's text with the markers of jsonNumber() replaced by their numbers.
inline QString exactNumbers(QString text)
{
    return text.replace(QLatin1String("\"fuzz:2^53+1\""), QLatin1String("9007199254740993"));
}

} // namespace FuzzScript
