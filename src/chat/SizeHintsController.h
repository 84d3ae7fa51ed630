#pragma once

#include <QObject>
#include <QPair>
#include <QSize>
#include <QVector>

// The heights of all rows of the history column, including those without a widget, and their
// total with 4 px between consecutive rows.
class SizeHintsController : public QObject {
    Q_OBJECT
    Q_PROPERTY(int height READ height WRITE setHeight NOTIFY heightChanged)
public:
    static constexpr int Spacing = 4;

    explicit SizeHintsController(QObject *parent = nullptr);

    int count() const { return sizes.size(); }
    // Content coordinates: 0 is the top of the first row.
    int rowTop(int row) const;
    // (top, one past the last line); rowSpan(count()) is the last row's span.
    QPair<int, int> rowSpan(int row) const;
    int rowHeight(int row) const { return sizes.at(row).height(); }
    // The first row whose bottom reaches `y` (count() when none does); tops grow with the row.
    int rowAt(int y) const;

    void insertRow(int row, const QSize &size);
    void replaceRow(int row, const QSize &size);
    void removeRow(int row);
    void clear();

    int height() const { return total; }
    void setHeight(int value);

signals:
    void heightChanged(int height);

private:
    void invalidateFrom(int row); // the entry of `row` changed

    QVector<QSize> sizes;
    int total = 0;
    // Tops of rows 0..validTops-1, extended on demand: history pages come in at the top while
    // the window usually sits at the bottom, so a plain re-summation per call would walk every
    // row for every row placed.
    mutable QVector<int> tops;
    mutable int validTops = 0;
};
