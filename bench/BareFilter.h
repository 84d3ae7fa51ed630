#pragma once

// What a keystroke in a search field costs in bare Qt: a QSortFilterProxyModel whose rows pass
// by a test of the benchmark's choosing, filtered again at each text. The keystroke benchmarks set
// their figure against it, measured in the same run: an absolute time is decided by what else
// the machine runs, and the same work in bare Qt slows down with it.

#include <QElapsedTimer>
#include <QSortFilterProxyModel>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <vector>

class BareFilter : public QSortFilterProxyModel {
public:
    // Whether the source row passes the text, the empty one included.
    using Accepts = std::function<bool(int row, const QModelIndex &parent, const QString &text)>;

    explicit BareFilter(Accepts accepts) : accepts(std::move(accepts)) {}

    void setText(const QString &text)
    {
        if (text == current)
            return;
        current = text;
        invalidateFilter();
    }

protected:
    bool filterAcceptsRow(int row, const QModelIndex &parent) const override
    {
        return accepts(row, parent, current);
    }

private:
    Accepts accepts;
    QString current;
};

// The texts of a typing cycle: the word typed a letter at a time and deleted again.
inline QStringList typingCycle(const QString &word)
{
    QStringList typed;
    for (int i = 1; i <= word.size(); ++i)
        typed << word.left(i);
    for (int i = word.size() - 1; i >= 0; --i)
        typed << word.left(i);
    return typed;
}

// Runs `key` for each text of `cycles` typing cycles. An iteration's figure (the manual time) is
// the median over its cycles of each cycle's slowest keystroke, since the first keystrokes match
// far more rows than the last: the median leaves out a cycle that the machine interrupted.
inline void timeKeystrokes(benchmark::State &state, const QStringList &typed,
                           const std::function<void(const QString &text)> &key, int cycles = 5)
{
    for (auto _ : state) {
        std::vector<qint64> slowest;
        for (int cycle = 0; cycle < cycles; ++cycle) {
            qint64 worst = 0;
            for (const QString &text : typed) {
                QElapsedTimer clock;
                clock.start();
                key(text);
                worst = std::max(worst, clock.nsecsElapsed());
            }
            slowest.push_back(worst);
        }
        std::nth_element(slowest.begin(), slowest.begin() + cycles / 2, slowest.end());
        state.SetIterationTime(slowest[cycles / 2] / 1e9);
    }
}
