#pragma once

// An administrator's session against a test server, with the administration section laid out
// in two columns as the application area holds it; every frame the client sends is kept.
#include "ServerFixture.h"

#include "admin/AdminSection.h"
#include "core/web/NetworkGate.h"
#include "ou/Director.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// Key presses carrying any text: QTest's own only knows ASCII.
inline void typeText(QWidget *view, const QString &text)
{
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(view, &press);
        QCoreApplication::sendEvent(view, &release);
    }
}

struct Frame {
    QString command;
    QJsonObject json;
};

class AdminSession {
protected:
    WSClient *client = WSClient::instance();
    // Started by startServer and owned; null when the session went to another server.
    KorvainTestServer *server = nullptr;
    std::unique_ptr<NetworkGate> gate;
    AdminSection *section = nullptr;
    QWidget *host = nullptr;
    QVector<Frame> frames;

    // A test server of the demo organisation, connected to.
    bool startServer(QObject *parent)
    {
        server = ServerFixture::startServer(parent);
        return server && connectTo(server->address());
    }

    // Connects to the server at that address and taps the frames.
    bool connectTo(const QString &address)
    {
        QSignalSpy parameters(client, &WSClient::setIceServers);
        client->start(address);
        if (!parameters.wait(10000))
            return false;
        gate = std::make_unique<NetworkGate>(client);
        frames.clear();
        // Each frame leaves as "command=json".
        client->setFrameTap([this](const QString &frame) {
            const int split = frame.indexOf(QLatin1Char('='));
            frames << Frame{frame.left(split),
                            QJsonDocument::fromJson(frame.mid(split + 1).toUtf8()).object()};
        });
        return true;
    }

    // Logs in and opens the section, true once its first load arrived.
    bool logIn(const QString &login, const QString &password,
               AdminSection::View view = AdminSection::View::Simple)
    {
        QSignalSpy received(client, &WSClient::contactListReceived);
        client->sendLogin(login, password);
        if (!received.wait(20000))
            return false;
        section = new AdminSection(view);
        host = new QWidget;
        auto *columns = new QHBoxLayout(host);
        const AppSectionView columnsOf = section->view();
        columns->addWidget(columnsOf.left, 1);
        columns->addWidget(columnsOf.right, 2);
        host->resize(1100, 720);
        host->show();
        if (!QTest::qWaitForWindowExposed(host))
            return false;
        QSignalSpy loaded(section->director(), &logic::ou::Director::endResetData);
        section->setActive(true);
        return loaded.wait(10000);
    }

    // The section first, then its two columns with the host, as in the application area.
    void closeSection()
    {
        delete section;
        section = nullptr;
        delete host;
        host = nullptr;
    }

    // Nothing of one test's session is left for the next.
    void endSession()
    {
        client->setFrameTap(nullptr);
        closeSection();
        gate.reset();
        ServerFixture::reset(client);
        delete server;
        server = nullptr;
    }

    // An item of a page by its object name: the page's root, an item in its tree, or the
    // content of a pop-up, which lives outside the item tree but is a QObject child.
    static QQuickItem *item(QQuickWidget *view, const QString &name)
    {
        QQuickItem *root = view->rootObject();
        if (!root)
            return nullptr;
        if (root->objectName() == name)
            return root;
        if (auto *found = root->findChild<QQuickItem *>(name))
            return found;
        if (QObject *popup = root->findChild<QObject *>(name))
            return popup->property("contentItem").value<QQuickItem *>();
        return nullptr;
    }

    // A mouse click on a shown item, in its middle unless told where.
    static void click(QQuickWidget *view, QQuickItem *target, QPointF at = QPointF(-1, -1))
    {
        // A frame first: a dialog just loaded gives its pages their width when it lays them out.
        view->grabFramebuffer();
        QVERIFY(target);
        QVERIFY2(target->isVisible(), qPrintable(target->objectName()));
        if (at.x() < 0)
            at = QPointF(target->width() / 2, target->height() / 2);
        QTest::mouseClick(view, Qt::LeftButton, {}, target->mapToScene(at).toPoint());
    }

    // Clicks the text input of a page's field and types into it.
    static void typeInto(QQuickWidget *view, const QString &field, const QString &text)
    {
        QQuickItem *input = item(view, field);
        QVERIFY(input);
        input = input->findChild<QQuickItem *>(QStringLiteral("input"));
        click(view, input);
        QVERIFY(input->hasActiveFocus());
        typeText(view, text);
    }

    QVector<Frame> sent(const QString &command) const
    {
        QVector<Frame> found;
        for (const Frame &frame : frames) {
            if (frame.command == command)
                found << frame;
        }
        return found;
    }
};
