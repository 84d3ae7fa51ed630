#pragma once

// What the page walks check: every part of a page as it is laid out now fits, nothing clipped
// and nothing past the window's edge. Widgets are judged by their layouts: none squeezed under
// its own minimum, overlapping a sibling or reaching outside its parent. QML screens inside a
// page are judged item by item: nothing drawn past the edge of its screen, of a clipping item or
// of its page in a scrolled list (a dialog's pages in a swipe view), and no text cut short or
// wider than its box.
#include "app/Application.h"
#include "ui/main/AppSectionController.h"
#include "ui/main/AppSectionInfo.h"
#include "ui/main/DoubleWidget.h"
#include "ui/main/MainWindow.h"

#include <QAbstractAnimation>
#include <QCoreApplication>
#include <QDir>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QQmlListProperty>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSplitter>
#include <QTranslator>
#include <QWidget>
#include <QtTest>

namespace pagesfit {

inline bool holds(QLayout *layout, QWidget *widget)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget() == widget || (item->layout() && holds(item->layout(), widget)))
            return true;
    }
    return false;
}

// Placed by its parent: by the parent's layout, a splitter or a menu (a widget action's panel).
// Scrolled contents, list rows and the insides of compound widgets (a line edit's button, a spin
// box's editor) are placed otherwise.
inline bool placedByParent(QWidget *widget)
{
    QWidget *parent = widget->parentWidget();
    if (!parent)
        return false;
    // A splitter's handle reaches over its neighbours' edges to be easier to grab.
    if (qobject_cast<QSplitter *>(parent))
        return !qobject_cast<QSplitterHandle *>(widget);
    if (qobject_cast<QMenu *>(parent))
        return true;
    return parent->layout() && holds(parent->layout(), widget);
}

// The least a layout gives a widget when there is room for it.
inline QSize leastSize(QWidget *widget)
{
    QSize least = widget->minimumSizeHint();
    if (widget->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored)
        least.setWidth(0);
    if (widget->sizePolicy().verticalPolicy() == QSizePolicy::Ignored)
        least.setHeight(0);
    // A layout's height for a width is what it prefers, not its least: a container squeezed
    // too far shows in the parts it holds.
    if (widget->hasHeightForWidth() && !widget->layout())
        least.setHeight(widget->heightForWidth(widget->width()));
    if (widget->minimumWidth() > 0)
        least.setWidth(widget->minimumWidth());
    if (widget->minimumHeight() > 0)
        least.setHeight(widget->minimumHeight());
    return least.boundedTo(widget->maximumSize());
}

inline QString describe(QWidget *widget)
{
    const QRect g = widget->geometry();
    return QStringLiteral("%1 \"%2\" %3x%4+%5+%6")
        .arg(QLatin1String(widget->metaObject()->className()), widget->objectName())
        .arg(g.width())
        .arg(g.height())
        .arg(g.x())
        .arg(g.y());
}

inline QString describe(QQuickItem *item)
{
    const QRectF g = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    QString name = item->objectName();
    const QString text = item->property("text").toString();
    if (!text.isEmpty())
        name += QStringLiteral(" '%1'").arg(text.left(40));
    return QStringLiteral("%1 \"%2\" %3x%4+%5+%6")
        .arg(QLatin1String(item->metaObject()->className()), name)
        .arg(g.width())
        .arg(g.height())
        .arg(g.x())
        .arg(g.y());
}

// A Flickable's content: its children scroll, each is a frame of its own (a row, a page).
inline bool isScrolledContent(QQuickItem *item)
{
    QQuickItem *parent = item->parentItem();
    return parent && parent->inherits("QQuickFlickable") &&
           parent->property("contentItem").value<QQuickItem *>() == item;
}

struct Frame {
    QRectF rect;
    QString name;
};

inline void textFaults(QQuickItem *item, QStringList &faults)
{
    if (!item->inherits("QQuickText") || item->property("text").toString().isEmpty())
        return;
    const qreal slack = 1;
    if (item->property("truncated").toBool()) {
        faults << describe(item) + QStringLiteral(" cut short");
        return;
    }
    const bool wraps = item->property("wrapMode").toInt() != 0;
    const bool elides = item->property("elide").toInt() != 0;
    if (!wraps && !elides && item->property("contentWidth").toReal() > item->width() + slack)
        faults << describe(item) + QStringLiteral(" wider than its box");
    if (item->property("contentHeight").toReal() > item->height() + slack)
        faults << describe(item) + QStringLiteral(" taller than its box");
}

inline void itemFaults(QQuickItem *item, const Frame &frame, QStringList &faults)
{
    if (!item->isVisible() || item->opacity() < 0.01)
        return;
    const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    // Only what is drawn can be cut off; press areas and plain containers draw nothing.
    const bool drawn = item->flags() & QQuickItem::ItemHasContents;
    if (drawn && !rect.isEmpty() && !frame.rect.adjusted(-0.5, -0.5, 0.5, 0.5).contains(rect))
        faults << describe(item) + QStringLiteral(" past the edge of ") + frame.name;
    textFaults(item, faults);

    Frame inner = frame;
    if (item->clip())
        inner = Frame{frame.rect.intersected(rect), describe(item)};
    const bool scrolled = isScrolledContent(item);
    for (QQuickItem *child : item->childItems()) {
        if (!scrolled) {
            itemFaults(child, inner, faults);
            continue;
        }
        // A row or a page of its own size; a holder without one spans what can be scrolled to.
        QRectF own(0, 0, child->width(), child->height());
        if (own.isEmpty()) {
            QQuickItem *flickable = item->parentItem();
            own = child->mapRectFromItem(item, QRectF(0, 0, qMax(item->width(), flickable->width()),
                                                      qMax(item->height(), flickable->height())));
        }
        itemFaults(child, Frame{child->mapRectToScene(own), describe(child)}, faults);
    }
}

// The QML screen as it is drawn now, pop-ups included.
inline QStringList quickFaults(QQuickWidget *view)
{
    QStringList faults;
    if (!view->quickWindow() || !view->quickWindow()->contentItem())
        return faults;
    itemFaults(view->quickWindow()->contentItem(),
               Frame{QRectF(0, 0, view->width(), view->height()),
                     QStringLiteral("the screen of ") + describe(view)},
               faults);
    return faults;
}

// What is wrong with the page as it is laid out now; empty when every part fits.
inline QStringList layoutFaults(QWidget *page)
{
    QStringList faults;
    QList<QWidget *> shown;
    QList<QWidget *> all = page->findChildren<QWidget *>();
    all.prepend(page);
    for (QWidget *widget : qAsConst(all)) {
        if (widget->isVisible() && widget != page && placedByParent(widget))
            shown << widget;
        if (auto *view = qobject_cast<QQuickWidget *>(widget)) {
            if (view->isVisible())
                faults << quickFaults(view);
        }
    }
    for (QWidget *widget : qAsConst(shown)) {
        const QSize least = leastSize(widget);
        if (widget->width() < least.width() || widget->height() < least.height()) {
            faults << QStringLiteral("%1 squeezed under %2x%3")
                          .arg(describe(widget))
                          .arg(least.width())
                          .arg(least.height());
        }
        if (!widget->parentWidget()->rect().contains(widget->geometry()))
            faults << describe(widget) + QStringLiteral(" outside ") +
                          describe(widget->parentWidget());
        for (QWidget *other : qAsConst(shown)) {
            if (other != widget && other->parentWidget() == widget->parentWidget() &&
                widget < other && widget->geometry().intersects(other->geometry()))
                faults << describe(widget) + QStringLiteral(" overlaps ") + describe(other);
        }
    }
    return faults;
}

// Where every QML item of the window's screens stands, to tell when they have come to rest.
inline QList<QRectF> quickGeometry(QWidget *window)
{
    QList<QRectF> geometry;
    QList<QQuickWidget *> views = window->findChildren<QQuickWidget *>();
    if (auto *self = qobject_cast<QQuickWidget *>(window))
        views.prepend(self);
    for (QQuickWidget *view : qAsConst(views)) {
        if (!view->isVisible() || !view->quickWindow())
            continue;
        // A frame lays out the positioners and runs the pending polish.
        view->grabFramebuffer();
        QList<std::pair<QQuickItem *, qreal>> items{{view->quickWindow()->contentItem(), 1.0}};
        while (!items.isEmpty()) {
            const auto [item, above] = items.takeFirst();
            const qreal opacity = above * item->opacity();
            for (QQuickItem *child : item->childItems())
                items.append({child, opacity});
            // What draws nothing may go on moving unseen (a list's empty highlight).
            if (!(item->flags() & QQuickItem::ItemHasContents))
                continue;
            geometry << item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            geometry << QRectF(opacity, item->isVisible(), 0, 0);
        }
    }
    return geometry;
}

// Lays the window out and waits until its QML screens have stopped moving: state changes,
// pop-ups and swipes animate. Still means unchanged for longer than an animation's tick and over
// several looks in a row; each look draws a frame, which moves the frame-driven animations on.
// (By the clock alone, a busy machine that held the test back between two looks would end the
// wait with an animation half way.)
inline bool settle(QWidget *window)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    QList<QRectF> before = quickGeometry(window);
    QElapsedTimer waited;
    waited.start();
    QElapsedTimer still;
    still.start();
    int stillLooks = 0;
    while (still.elapsed() < 60 || stillLooks < 5) {
        if (waited.elapsed() > 30000)
            return false;
        QTest::qWait(2);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QList<QRectF> now = quickGeometry(window);
        if (now != before) {
            still.restart();
            stillLooks = 0;
        } else {
            ++stillLooks;
        }
        before = now;
    }
    return true;
}

// The application's translators are out while the interface is shown in Russian, its source
// language.
class Russian {
public:
    Russian()
    {
        for (QTranslator *translator : Application::Get()->findChildren<QTranslator *>()) {
            if (QCoreApplication::removeTranslator(translator))
                removed << translator;
        }
    }
    ~Russian()
    {
        for (QTranslator *translator : qAsConst(removed))
            QCoreApplication::installTranslator(translator);
    }

private:
    QList<QTranslator *> removed;
};

// The window as drawn now. A QML screen on the software back end keeps stale pixels in the
// image its widget paints; a fresh frame of each screen goes over it.
inline QPixmap picture(QWidget *window)
{
    QPixmap shot = window->grab();
    QPainter painter(&shot);
    QList<QQuickWidget *> views = window->findChildren<QQuickWidget *>();
    if (auto *self = qobject_cast<QQuickWidget *>(window))
        views.prepend(self);
    for (QQuickWidget *view : qAsConst(views)) {
        if (!view->isVisible())
            continue;
        QRect shown(view->mapTo(window, QPoint()), view->size());
        for (QWidget *up = view->parentWidget(); up && up != window; up = up->parentWidget())
            shown &= QRect(up->mapTo(window, QPoint()), up->size());
        painter.save();
        painter.setClipRect(shown);
        painter.drawImage(view->mapTo(window, QPoint()), view->grabFramebuffer());
        painter.restore();
    }
    return shot;
}

// Keeps a picture of the window for a look, in the test's binary folder, or in the folder
// KORVAIN_SHOTS names.
inline bool savePicture(QWidget *window, const QString &name)
{
    QString folder = QString::fromLocal8Bit(qgetenv("KORVAIN_SHOTS"));
    if (folder.isEmpty())
        folder = QString::fromLocal8Bit(qgetenv("KORVAIN_TEST_BINARY_DIR"));
    QString file = name;
    file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]+")), QStringLiteral("-"));
    return picture(window).save(QDir(folder).filePath(file + QStringLiteral(".png")), "PNG");
}

inline QList<AppSectionInfo *> sectionsOf(AppSectionController *controller)
{
    QQmlListProperty<AppSectionInfo> list = controller->list();
    QList<AppSectionInfo *> result;
    for (int i = 0; i < list.count(&list); ++i)
        result << list.at(&list, i);
    return result;
}

// The application area of an administrator, every page at its fullest, with the section at
// `at` (in the bar's order: contacts, chats, administration, files, notes, settings) in front.
inline DoubleWidget *applicationArea(MainWindow &window, int at = -1)
{
    if (!window.applicationPage() || window.currentPage() != window.applicationPage()) {
        window.showDoubleWidget();
        window.applicationPage()->onLogin(true);
    }
    DoubleWidget *area = window.applicationPage();
    // Made current again, a section starts afresh.
    AppSectionController *sections = area->sectionController();
    if (at >= 0 && sections->current() != sectionsOf(sections).at(at)->id())
        sections->setCurrent(sectionsOf(sections).at(at)->id());
    return area;
}

// Checks the window as it is now at `size`; the faults come back named after `name`.
inline void checkWindowAt(QWidget *window, QWidget *page, QSize size, const QString &name,
                          QStringList &faults)
{
    window->resize(size);
    settle(window);
    QVERIFY2(window->size() == size, qPrintable(name));
    for (const QString &fault : layoutFaults(page))
        faults << name + QStringLiteral(": ") + fault;
    QVERIFY(savePicture(window, name));
}

// A window of its own (a pop-up menu, a call window) as it is shown now.
inline void checkOwnWindow(QWidget *window, const QString &name, QStringList &faults)
{
    settle(window);
    QVERIFY2(window->isVisible(), qPrintable(name));
    for (const QString &fault : layoutFaults(window))
        faults << name + QStringLiteral(": ") + fault;
    QVERIFY(savePicture(window, name));
}

// A window of its own at its smallest and at `standard`, the size it first showed at.
inline void checkOwnWindowSizes(QWidget *window, QSize standard, const QString &name,
                                QStringList &faults)
{
    const QSize minimum = window->minimumSize().expandedTo(window->minimumSizeHint());
    checkWindowAt(window, window, minimum, name + QStringLiteral(" minimum"), faults);
    if (standard != minimum)
        checkWindowAt(window, window, standard, name + QStringLiteral(" default"), faults);
}

// The main window of one interface language, made again when a row of the other language comes:
// the pages take their texts when they are built.
class Walk {
public:
    MainWindow *window(bool russian)
    {
        if (made && russian == inRussian)
            return made.get();
        made.reset();
        source.reset();
        inRussian = russian;
        if (russian)
            source = std::make_unique<Russian>();
        made = std::make_unique<MainWindow>();
        made->show();
        if (!QTest::qWaitForWindowExposed(made.get()))
            made.reset();
        else
            firstSize = made->size();
        return made.get();
    }
    void drop()
    {
        made.reset();
        source.reset();
    }

    // The page in front at the window's smallest and at its default size: the size it takes by
    // itself when first shown, grown to hold the page. Each page's own minimum is within the
    // window's.
    void checkPage(const QString &name)
    {
        settle(made.get());
        QWidget *page = made->currentPage();
        QVERIFY(page);
        const QSize need = page->minimumSizeHint();
        const QSize minimum = made->minimumSize();
        if (need.width() > minimum.width() || need.height() > minimum.height())
            faults << QStringLiteral("%1: needs %2x%3, the window may be %4x%5")
                          .arg(name)
                          .arg(need.width())
                          .arg(need.height())
                          .arg(minimum.width())
                          .arg(minimum.height());
        checkWindowAt(made.get(), page, minimum, name + QStringLiteral(" minimum"), faults);
        const QSize standard = firstSize.expandedTo(minimum);
        if (standard != minimum)
            checkWindowAt(made.get(), page, standard, name + QStringLiteral(" default"), faults);
    }

    QStringList faults;

private:
    std::unique_ptr<Russian> source;
    std::unique_ptr<MainWindow> made;
    bool inRussian = false;
    QSize firstSize;
};

} // namespace pagesfit
