#pragma once

#include <QJsonObject>
#include <QLatin1String>

namespace logic {
namespace ou {

// Hands each member of `object` whose key is one of `names` to `take(index, value)`, walking the
// object once: a load reads ten thousand users, and a lookup per key searches the object each
// time. Keys not named are passed over; a key that is absent is simply never handed over.
template <int N, typename Take>
void readFields(const QJsonObject &object, const QLatin1String (&names)[N], Take take)
{
    for (auto it = object.constBegin(), end = object.constEnd(); it != end; ++it) {
        const QString key = it.key();
        if (key.isEmpty())
            continue;
        const QChar first = key.at(0);
        for (int i = 0; i < N; ++i) {
            // Length and first letter first: most names are told apart without a comparison.
            if (key.size() == names[i].size() && first == QLatin1Char(names[i].data()[0]) &&
                key == names[i]) {
                take(i, it.value());
                break;
            }
        }
    }
}

} // namespace ou
} // namespace logic
