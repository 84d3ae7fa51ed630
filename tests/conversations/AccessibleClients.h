#pragma once

// What client processes show, read as a screen reader reads it: a session bus of the test's own
// (dbus-daemon) that also serves as the accessibility bus, so Qt's AT-SPI bridge in each client
// publishes its widgets there, and a walk over a client's shown widgets by their accessible
// names.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QObject>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStringList>
#include <QtTest>

#include "OwnedProcess.h"

#include <algorithm>
#include <functional>
#include <memory>

// Tells the clients where the accessibility bus is: the session bus itself.
class AccessibilityBusService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Bus")
public:
    explicit AccessibilityBusService(const QString &address) : address(address) {}

public slots:
    QString GetAddress() const { return address; }

private:
    QString address;
};

class AccessibleClients {
public:
    // A shown widget: its accessible name, and the object paths of it and of its parent.
    struct Shown {
        QString name;
        QString path;
        QString parent;
    };

    ~AccessibleClients() { stop(); }

    // Starts the bus with a socket in `folder`; no service is started on demand, so nothing
    // but the clients and this test is on it.
    bool start(const QString &folder)
    {
        const QString config = folder + QStringLiteral("/a11y-bus.conf");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        // The policy of the standard session bus.
        file.write(QStringLiteral(
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                       "1.0//EN\"\n \"http://www.freedesktop.org/standards/dbus/1.0/"
                       "busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:path=%1/a11y-bus</listen>"
                       "<auth>EXTERNAL</auth><policy context=\"default\">"
                       "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                       .arg(folder)
                       .toUtf8());
        file.close();
        daemon = std::make_unique<OwnedProcess>();
        daemon->start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                       QStringLiteral("--print-address")});
        if (!daemon->waitForStarted()
            || !QTest::qWaitFor([&] { return daemon->canReadLine(); }, 30000))
            return false;
        address = QString::fromUtf8(daemon->readLine()).trimmed();
        bus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("korvain-a11y")));
        service = std::make_unique<AccessibilityBusService>(address);
        return bus->isConnected()
            && bus->registerObject(QStringLiteral("/org/a11y/bus"), service.get(),
                                   QDBusConnection::ExportAllSlots);
    }

    // Starts a client (`start` gives its process id, 0 on failure) and waits until it
    // publishes its widgets. The bus is offered only once the client's window shows, and taken
    // back only once the client has reached it: a client that finds the offer there as it
    // starts, or sees it go while it asks, publishes nowhere.
    bool startClient(const std::function<qint64()> &start)
    {
        bus->unregisterService(QStringLiteral("org.a11y.Bus"));
        const qint64 pid = start();
        return pid && bus->registerService(QStringLiteral("org.a11y.Bus"))
            && QTest::qWaitFor([&] { return !publisher(pid).isEmpty(); }, 120000);
    }

    void stop()
    {
        if (bus) {
            QDBusConnection::disconnectFromBus(bus->name());
            bus.reset();
        }
        if (daemon)
            daemon->end();
    }

    // What a client needs in its environment to publish its widgets here.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address);
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        return env;
    }

    // Every shown widget of the process, parents before their children; empty while it
    // publishes none.
    QList<Shown> shownWidgets(qint64 pid)
    {
        QList<Shown> found;
        const QString owner = publisher(pid);
        if (!owner.isEmpty()) {
            const QString root = QStringLiteral("/org/a11y/atspi/accessible/root");
            walk(owner, {name(owner, root), root, QString()}, &found);
            publishedBy = owner;
        }
        return found;
    }

    // How many shown widgets carry the name.
    int count(qint64 pid, const QString &name)
    {
        int found = 0;
        for (const Shown &widget : shownWidgets(pid))
            found += widget.name == name;
        return found;
    }

    // The middle of the first shown widget with that name, beside one named `sibling` when that
    // is given, in screen coordinates; null when none shows.
    QPoint centreOf(qint64 pid, const QString &name, const QString &sibling = QString())
    {
        const QList<Shown> widgets = shownWidgets(pid);
        for (const Shown &widget : widgets) {
            if (widget.name != name)
                continue;
            if (!sibling.isEmpty()
                && std::none_of(widgets.begin(), widgets.end(), [&](const Shown &other) {
                       return other.parent == widget.parent && other.name == sibling;
                   }))
                continue;
            const QRect box = extents(publishedBy, widget.path);
            if (box.isValid())
                return box.center();
        }
        return QPoint();
    }

    // Clicks (with `click`, in screen coordinates) the shown widget of that name, beside one
    // named `sibling` when that is given, until `done`: a busy client may take a click before it
    // draws what the click was for.
    bool clickUntil(qint64 pid, const QString &name, const QString &sibling,
                    const std::function<void(QPoint)> &click, const std::function<bool()> &done)
    {
        for (int attempt = 0; attempt < 8; ++attempt) {
            const QPoint centre = centreOf(pid, name, sibling);
            if (!centre.isNull())
                click(centre);
            if (QTest::qWaitFor(done, 15000))
                return true;
        }
        return false;
    }

    // The read mark beside the shown text, as its label reads ("✓" or "✓✓"); empty when no
    // shown message holds the text.
    QString readMarkOf(qint64 pid, const QString &text)
    {
        const QList<Shown> widgets = shownWidgets(pid);
        for (const Shown &bubble : widgets) {
            if (bubble.name != text)
                continue;
            for (const Shown &other : widgets) {
                const bool mark = other.name == QStringLiteral("✓")
                    || other.name == QStringLiteral("✓✓");
                if (mark && other.parent == bubble.parent)
                    return other.name;
            }
        }
        return QString();
    }

private:
    static constexpr const char *Accessible = "org.a11y.atspi.Accessible";
    // Bits of the AT-SPI state set.
    static constexpr int Visible = 30;
    static constexpr int Showing = 25;

    QDBusMessage call(const QString &owner, const QString &path, const QString &interface,
                      const QString &method, const QVariantList &arguments = {}) const
    {
        QDBusMessage message = QDBusMessage::createMethodCall(owner, path, interface, method);
        message.setArguments(arguments);
        return bus->call(message, QDBus::Block, 30000);
    }

    // The client's connection that serves its widgets (it has one more for the session).
    QString publisher(qint64 pid) const
    {
        if (!bus)
            return QString();
        const QStringList names = bus->interface()->registeredServiceNames().value();
        for (const QString &name : names) {
            if (!name.startsWith(QLatin1Char(':'))
                || bus->interface()->servicePid(name).value() != uint(pid))
                continue;
            const QDBusMessage reply =
                call(name, QStringLiteral("/org/a11y/atspi/accessible/root"),
                     QLatin1String(Accessible), QStringLiteral("GetChildren"));
            if (reply.type() == QDBusMessage::ReplyMessage)
                return name;
        }
        return QString();
    }

    bool shown(const QString &owner, const QString &path) const
    {
        const QDBusMessage reply =
            call(owner, path, QLatin1String(Accessible), QStringLiteral("GetState"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return false;
        QList<uint> words;
        const QDBusArgument states = reply.arguments().at(0).value<QDBusArgument>();
        states.beginArray();
        while (!states.atEnd()) {
            uint word = 0;
            states >> word;
            words << word;
        }
        states.endArray();
        const uint low = words.value(0);
        return (low & (1u << Visible)) && (low & (1u << Showing));
    }

    QString name(const QString &owner, const QString &path) const
    {
        const QDBusMessage reply =
            call(owner, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                 QStringLiteral("Get"), {QLatin1String(Accessible), QStringLiteral("Name")});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return QString();
        return reply.arguments().at(0).value<QDBusVariant>().variant().toString();
    }

    QStringList children(const QString &owner, const QString &path) const
    {
        QStringList paths;
        const QDBusMessage reply =
            call(owner, path, QLatin1String(Accessible), QStringLiteral("GetChildren"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return paths;
        const QDBusArgument list = reply.arguments().at(0).value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString service;
            QDBusObjectPath child;
            list.beginStructure();
            list >> service >> child;
            list.endStructure();
            paths << child.path();
        }
        list.endArray();
        return paths;
    }

    QRect extents(const QString &owner, const QString &path) const
    {
        // Coordinates of the screen: 0.
        const QDBusMessage reply = call(owner, path, QStringLiteral("org.a11y.atspi.Component"),
                                        QStringLiteral("GetExtents"), {QVariant::fromValue(0u)});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return QRect();
        int x = 0, y = 0, width = 0, height = 0;
        const QDBusArgument box = reply.arguments().at(0).value<QDBusArgument>();
        box.beginStructure();
        box >> x >> y >> width >> height;
        box.endStructure();
        return QRect(x, y, width, height);
    }

    // Hidden widgets hide all they hold: only shown ones are opened.
    void walk(const QString &owner, const Shown &here, QList<Shown> *found) const
    {
        *found << here;
        for (const QString &child : children(owner, here.path)) {
            if (shown(owner, child))
                walk(owner, {name(owner, child), child, here.path}, found);
        }
    }

    std::unique_ptr<OwnedProcess> daemon;
    QString address;
    std::unique_ptr<QDBusConnection> bus;
    std::unique_ptr<AccessibilityBusService> service;
    QString publishedBy;    // the connection the last walk went through
};
