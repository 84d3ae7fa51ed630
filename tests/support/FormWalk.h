/*
 * Table-driven checks of a built widget tree. A data function calls addColumns once and then row
 * for each object; the test function expands FORMWALK_CHECK_ROW, which fetches the columns by name
 * and hands them to check. That finds the object by its objectName and compares class, parent,
 * place, text and properties with help from holder, shownText and same. Nothing is kept between
 * rows, and a failed QCOMPARE or QVERIFY leaves only the helper it stands in, not its caller.
 */
#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVariantMap>
#include <QtTest>

// Walks one object of a built form: class, parent widget, the layout (or stacked widget) holding
// it with its place and alignment, its shown text and the properties the form sets. An empty
// `container` means a layout installed on its widget (or the form itself).
namespace FormWalk {

// Searches the layouts below `form`, nested ones included. A nested layout is itself the item in
// its parent, so its pointer is compared; a widget is wrapped in an item and is matched through
// widget(). `at` is written only on a match.
inline QLayout *holder(QWidget *form, QLayoutItem *item, QWidget *widget, int *at)
{
    for (QLayout *layout : form->findChildren<QLayout *>()) {
        for (int i = 0; i < layout->count(); ++i) {
            QLayoutItem *candidate = layout->itemAt(i);
            // Spacers and nested layouts return null from widget(), so a null `widget` would match
            // the first of them without this guard.
            if (candidate == item || (widget && candidate->widget() == widget)) {
                *at = i;
                return layout;
            }
        }
    }
    return nullptr;
}

inline QString shownText(QObject *object)
{
    // A placeholder hides the edit's text from the comparison: with placeholder "Name" and text
    // "Bob" the result is "Name".
    if (auto *edit = qobject_cast<QLineEdit *>(object))
        return edit->placeholderText().isEmpty() ? edit->text() : edit->placeholderText();
    if (auto *label = qobject_cast<QLabel *>(object))
        return label->text();
    if (auto *button = qobject_cast<QAbstractButton *>(object))
        return button->text();
    return object->property("windowTitle").toString();
}

inline QVariantMap props(std::initializer_list<std::pair<const char *, QVariant>> list)
{
    QVariantMap map;
    for (const auto &entry : list)
        map.insert(QLatin1String(entry.first), entry.second);
    return map;
}

// A negative side is skipped by check: margins(-1, 0, -1, 6) compares only top with 0 and bottom
// with 6.
inline QVariantList margins(int left, int top, int right, int bottom)
{
    return {left, top, right, bottom};
}

// Names and types must agree with the QFETCH lines of FORMWALK_CHECK_ROW, and the order with the
// values streamed in row.
inline void addColumns()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QString>("cls");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("container");
    QTest::addColumn<int>("index");
    QTest::addColumn<QVariant>("text");
    QTest::addColumn<int>("placed");
    QTest::addColumn<QVariantMap>("properties");
}

// The object name doubles as the row's tag. Left at its default, `text` is invalid and goes
// uncompared, while `placed` 0 expects no alignment flags.
inline void row(const char *object, const char *cls, const char *parent, const char *container,
                int index, const QVariant &text = QVariant(), int placed = 0,
                const QVariantMap &properties = QVariantMap())
{
    QTest::newRow(object) << QString::fromLatin1(object) << QString::fromLatin1(cls)
                          << QString::fromLatin1(parent) << QString::fromLatin1(container) << index
                          << text << placed << properties;
}

// Enumerations and flags compare by value.
inline bool same(const QVariant &actual, const QVariant &expected)
{
    if (expected.userType() == QMetaType::Int) {
        bool ok = false;
        // An invalid variant, as property() gives for an unknown name, fails the conversion, so it
        // does not pass for an expected 0.
        const int value = actual.toInt(&ok);
        return ok && value == expected.toInt();
    }
    return actual == expected;
}

// Call from the test function with the row's columns fetched.
inline void check(QWidget *form, const QString &object, const QString &cls, const QString &parent,
                  const QString &container, int index, const QVariant &text, int placed,
                  const QVariantMap &properties)
{
    // findChildren leaves out the form itself, hence the separate test. A missing name and a
    // duplicate one both fail the size check, which also keeps first() off an empty list.
    QObject *found = form->objectName() == object ? form : nullptr;
    if (!found) {
        const QList<QObject *> named = form->findChildren<QObject *>(object);
        QCOMPARE(named.size(), 1);
        found = named.first();
    }
    QCOMPARE(QString::fromLatin1(found->metaObject()->className()), cls);

    auto *widget = qobject_cast<QWidget *>(found);
    auto *layout = qobject_cast<QLayout *>(found);
    if (widget) {
        QCOMPARE(widget->parentWidget() ? widget->parentWidget()->objectName() : QString(), parent);
    } else {
        QVERIFY(layout);
        QCOMPARE(layout->parentWidget()->objectName(), parent);
    }

    if (container.isEmpty()) {
        // A nested layout fails here, since the widget's layout() is the outermost one. For a
        // widget nothing is compared, and `index` and `placed` go unused.
        if (layout)
            QCOMPARE(layout->parentWidget()->layout(), layout);
    } else if (auto *stack =
                   qobject_cast<QStackedWidget *>(widget ? widget->parentWidget() : nullptr)) {
        QCOMPARE(stack->objectName(), container);
        QCOMPARE(stack->indexOf(widget), index);
    } else {
        int at = -1;
        QLayout *holding = holder(form, layout, widget, &at);
        QVERIFY(holding);
        QCOMPARE(holding->objectName(), container);
        QCOMPARE(at, index);
        QCOMPARE(int(holding->itemAt(at)->alignment()), placed);
    }

    // An empty but valid string still demands empty text.
    if (text.isValid())
        QCOMPARE(shownText(found), text.toString());

    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        if (it.key() == QLatin1String("margins")) {
            // This key needs a layout row and a list of four, as margins() builds.
            int sides[4];
            layout->getContentsMargins(&sides[0], &sides[1], &sides[2], &sides[3]);
            const QVariantList expected = it.value().toList();
            for (int side = 0; side < 4; ++side)
                if (expected[side].toInt() >= 0)
                    QCOMPARE(sides[side], expected[side].toInt());
            continue;
        }
        if (it.key() == QLatin1String("count")) {
            // Items of a layout, spacers included; pages of a stack; otherwise entries of a combo
            // box, so other widgets cannot carry this key.
            if (layout)
                QCOMPARE(layout->count(), it.value().toInt());
            else if (auto *stack = qobject_cast<QStackedWidget *>(widget))
                QCOMPARE(stack->count(), it.value().toInt());
            else
                QCOMPARE(qobject_cast<QComboBox *>(widget)->count(), it.value().toInt());
            continue;
        }
        // The form sets none: validators come from the page's class.
        if (it.key() == QLatin1String("validator")) {
            QVERIFY(!qobject_cast<QLineEdit *>(widget)->validator());
            continue;
        }
        const QVariant actual = found->property(it.key().toLatin1().constData());
        QVERIFY2(same(actual, it.value()),
                 qPrintable(QStringLiteral("%1: %2 instead of %3")
                                .arg(it.key(), actual.toString(), it.value().toString())));
    }
}

// A spacer at `place` of `layout` with its hint and policies.
inline void checkSpacer(QWidget *form, const char *layout, int place, QSize hint, int horizontal,
                        int vertical)
{
    auto *holding = form->findChild<QLayout *>(QLatin1String(layout));
    QVERIFY(holding);
    // `place` must lie within the layout, because itemAt gives null past the end and its result is
    // used at once.
    QSpacerItem *spacer = holding->itemAt(place)->spacerItem();
    QVERIFY2(spacer, qPrintable(QStringLiteral("no spacer at %1").arg(place)));
    QCOMPARE(spacer->sizeHint(), hint);
    QCOMPARE(int(spacer->sizePolicy().horizontalPolicy()), horizontal);
    QCOMPARE(int(spacer->sizePolicy().verticalPolicy()), vertical);
}

} // namespace FormWalk

// In a test function over rows made with FormWalk::addColumns: fetches them and walks the object
// on `form`.
#define FORMWALK_CHECK_ROW(form)                                                                   \
    do {                                                                                           \
        QFETCH(QString, object);                                                                   \
        QFETCH(QString, cls);                                                                      \
        QFETCH(QString, parent);                                                                   \
        QFETCH(QString, container);                                                                \
        QFETCH(int, index);                                                                        \
        QFETCH(QVariant, text);                                                                    \
        QFETCH(int, placed);                                                                       \
        QFETCH(QVariantMap, properties);                                                           \
        FormWalk::check(form, object, cls, parent, container, index, text, placed, properties);    \
    } while (false)
