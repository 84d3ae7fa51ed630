/*
 * Keeps row sizes, their running total and a lazily filled cache of row tops. Each change to a row
 * adjusts the total by the difference, cuts the cache back to the tops it left intact and then
 * emits heightChanged, so a slot already sees the new geometry. Position queries extend the cache
 * only as far as they need.
 */
#include "chat/SizeHintsController.h"

#include <algorithm>

SizeHintsController::SizeHintsController(QObject *parent)
    : QObject(parent)
{
}

int SizeHintsController::rowTop(int row) const
{
    if (row <= 0)
        return 0;
    row = std::min(row, int(sizes.size()));
    if (tops.size() < sizes.size() + 1)
        tops.resize(sizes.size() + 1);
    if (validTops == 0) {
        tops[0] = 0;
        validTops = 1;
    }
    // Heights 20 and 30 give tops 0, 24 and 58; the last, for row count(), includes a trailing gap
    // that the total of 54 lacks.
    for (int r = validTops; r <= row; ++r)
        tops[r] = tops[r - 1] + sizes.at(r - 1).height() + Spacing;
    validTops = std::max(validTops, row + 1);
    return tops.at(row);
}

QPair<int, int> SizeHintsController::rowSpan(int row) const
{
    if (sizes.isEmpty())
        return {0, 0};
    row = std::min(row, int(sizes.size()) - 1);
    const int top = rowTop(row);
    return {top, top + sizes.at(row).height()};
}

int SizeHintsController::rowAt(int y) const
{
    // Binary search over row bottoms. A `y` in the gap belongs to the row below: with heights 20
    // and 30, 20 gives row 0 and 22 gives row 1.
    int low = 0;
    int high = sizes.size();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (rowTop(middle) + sizes.at(middle).height() < y)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void SizeHintsController::insertRow(int row, const QSize &size)
{
    // Tested before the insertion: the first row brings no gap.
    total += size.height() + (sizes.isEmpty() ? 0 : Spacing);
    sizes.insert(row, size);
    invalidateFrom(row);
    emit heightChanged(total);
}

void SizeHintsController::replaceRow(int row, const QSize &size)
{
    total += size.height() - sizes.at(row).height();
    sizes[row] = size;
    invalidateFrom(row);
    emit heightChanged(total);
}

void SizeHintsController::removeRow(int row)
{
    // Read before the removal, while the row's height is still there; the last remaining row has
    // no gap to give back.
    total -= sizes.at(row).height() + (sizes.size() > 1 ? Spacing : 0);
    sizes.remove(row);
    invalidateFrom(row);
    emit heightChanged(total);
}

void SizeHintsController::clear()
{
    sizes.clear();
    tops.clear();
    validTops = 0;
    total = 0;
    emit heightChanged(total);
}

void SizeHintsController::setHeight(int value)
{
    // Only the total changes; row positions still come from the stored sizes.
    total = value;
    emit heightChanged(total);
}

void SizeHintsController::invalidateFrom(int row)
{
    // The tops of rows up to and including `row` do not depend on its entry.
    validTops = std::min(validTops, row + 1);
}
