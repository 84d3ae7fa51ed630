#pragma once

// What the fuzzers over a conversation with the server share: the input is a script, one step a
// line. A line that starts with '!' is something the user or a peer does, its words separated by
// spaces; any other line is a frame as the socket delivers it. Empty lines are left out.
#include <QByteArray>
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

} // namespace FuzzScript
