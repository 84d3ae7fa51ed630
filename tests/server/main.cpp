// korvain-devserver: the test server as a program, for manual runs of the client.
#include "ConferenceService.h"
#include "FileService.h"
#include "KorvainTestServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QTextStream>
#include <QUrl>

// Brings the parts up in dependency order: state, main server, then the two services whose URLs go
// into the server's config, then the saved ports and the printed summary. Returns 2 for a bad
// port, 1 when loading, listening or writing fails, and otherwise the event loop's result.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("korvain-devserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Korvain development server on 127.0.0.1, with demo accounts."));
    parser.addHelpOption();
    const QCommandLineOption portOption(
        QStringList{"p", "port"}, QStringLiteral("Port to listen on (default: any free one)."),
        QStringLiteral("port"), QStringLiteral("0"));
    parser.addOption(portOption);
    const QCommandLineOption stateOption(
        QStringList{"s", "state"},
        QStringLiteral("Folder to keep accounts, sessions, history, keys and files in across a "
                       "restart, and the ports too; started from the fixture when it holds none."),
        QStringLiteral("folder"));
    parser.addOption(stateOption);
    parser.addPositionalArgument(QStringLiteral("fixture"),
                                 QStringLiteral("JSON fixture (default: fixtures/demo.json)."));
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);
    const QString fixture = parser.positionalArguments().value(
        0, KorvainTestServer::fixturePath(QStringLiteral("demo.json")));
    bool portOk = false;
    // Text and negative numbers fail in toUInt(); 70000 parses but is caught by the range check,
    // before the cast to quint16 could wrap it to 4464.
    uint port = parser.value(portOption).toUInt(&portOk);
    if (!portOk || port > 65535) {
        err << "invalid port: " << parser.value(portOption) << Qt::endl;
        return 2;
    }
    // A restarted server is found where it was: the ports of the first run are kept with the
    // state, unless a port is asked for.
    const QString stateFolder = parser.value(stateOption);
    // Without a state folder this path is meaningless, so its uses are guarded by a check of
    // stateFolder.
    const QString portsPath = stateFolder + QStringLiteral("/ports.json");
    QJsonObject ports;
    if (!stateFolder.isEmpty()) {
        QFile saved(portsPath);
        // A missing or unreadable file is no error: the object stays empty and the lookups below
        // give 0, which lets the system choose a port.
        if (saved.open(QIODevice::ReadOnly))
            ports = QJsonDocument::fromJson(saved.readAll()).object();
    }
    // Asks whether the option was given, not what it holds: an explicit "-p 0" takes a fresh free
    // port even when one is saved.
    if (!parser.isSet(portOption))
        port = ports.value(QStringLiteral("server")).toInt();
    const auto portOf = [&ports](const char *name) {
        return quint16(ports.value(QLatin1String(name)).toInt());
    };

    KorvainTestServer server;
    QString error;
    // With saved state in the folder the fixture is not loaded, even if one is named on the
    // command line.
    const bool restored = !stateFolder.isEmpty() && KorvainTestServer::hasSavedState(stateFolder);
    if (!restored && !server.state().load(fixture, &error)) {
        err << error << Qt::endl;
        return 1;
    }
    if (!stateFolder.isEmpty() && !server.keepStateIn(stateFolder, &error)) {
        err << error << Qt::endl;
        return 1;
    }
    // There is no fallback here, unlike for the two services below: if the saved port is taken,
    // the program ends instead of moving to another address.
    if (!server.listen(quint16(port))) {
        err << "cannot listen on 127.0.0.1:" << port << Qt::endl;
        return 1;
    }
    // The file service behind FILES_URL: it also answers the updater's version list, empty.
    FileService files;
    // The lambda refers to server, which is declared before files and so is destroyed after it.
    files.setSessionLookup(
        [&server](const QByteArray &session) { return server.sessionAccount(session); });
    // Tries the saved port first, then listens without one. If the old port is taken, the service
    // moves and its new address is published and saved below.
    if (!files.listen(portOf("files")) && !files.listen()) {
        err << "cannot start the file service" << Qt::endl;
        return 1;
    }
    // Inserted only after listen() has succeeded, when the port is settled.
    server.state().config.insert(QStringLiteral("FILES_URL"), files.filesUrl());
    // The video-conference service behind BBB_URL: it answers every room with a link of its own.
    ConferenceService conference(true);
    if (!conference.listen(portOf("conference")) && !conference.listen()) {
        err << "cannot start the conference service" << Qt::endl;
        return 1;
    }
    server.state().config.insert(QStringLiteral("BBB_URL"), conference.baseUrl());
    // qAsConst keeps the range-for from detaching, and so copying, a shared Qt container.
    for (const TestServerState::StoredFile &file : qAsConst(server.state().fixtureFiles))
        files.put(file.key, file.container, file.name, file.account);
    if (!stateFolder.isEmpty()) {
        server.saveState();
        // QSaveFile writes to a temporary file and replaces the target on commit(), so an
        // interrupted run leaves the former ports.json whole.
        QSaveFile saved(portsPath);
        // Stores the ports really in use, not those asked for. If the saved file port was taken
        // and the service moved, the next start tries the new one.
        const QByteArray bytes =
            QJsonDocument(
                QJsonObject{{QStringLiteral("server"), server.port()},
                            {QStringLiteral("files"), files.port()},
                            {QStringLiteral("conference"), QUrl(conference.baseUrl()).port()}})
                .toJson(QJsonDocument::Compact);
        // The chain stops at the first failure, so ports.json is replaced only after the files
        // folder is accepted and all bytes are written.
        if (!files.keepFilesIn(stateFolder + QStringLiteral("/files")) ||
            !saved.open(QIODevice::WriteOnly) || saved.write(bytes) != bytes.size() ||
            !saved.commit()) {
            err << "cannot write into the state folder " << stateFolder << Qt::endl;
            return 1;
        }
    }

    if (!stateFolder.isEmpty())
        out << (restored ? "State restored from " : "State kept in ") << stateFolder << Qt::endl;
    out << "Korvain development server at wss://" << server.address() << Qt::endl;
    out << "Server address for the client: " << server.address() << Qt::endl;
    out << "File service: " << files.filesUrl() << Qt::endl;
    out << "Conference service: " << conference.baseUrl() << Qt::endl;
    out << "Clients trust it through the development CA: " << KorvainTestServer::developmentCaPath()
        << Qt::endl;
    // The server is listening already, but Qt accepts connections from the event loop, so this
    // setting and the signal connections below are in place before exec() handles a client.
    server.setSpeaksProtocol(true);
    out << "Demo logins (login / password):" << Qt::endl;
    for (const TestServerState::Account &account : server.state().accounts())
        out << "  " << account.login << " / " << account.password << "  (" << account.name
            << (account.privateKey.isEmpty() ? ", gets a key pair at the first log-in" : "") << ")"
            << Qt::endl;
    out << "Registration codes: " << server.state().registrationCodes.join(QStringLiteral(", "))
        << Qt::endl;
    // Sums the records over both kinds of conversation: dialogs of 3 and 5 records and one chat of
    // 4 give "12 records in 2 dialogs and 1 chats".
    int records = 0;
    for (const QVector<QJsonObject> &history : qAsConst(server.state().dialogHistory))
        records += history.size();
    for (const QVector<QJsonObject> &history : qAsConst(server.state().chatHistory))
        records += history.size();
    out << "Conversation history: " << records << " records in "
        << server.state().dialogHistory.size() << " dialogs and "
        << server.state().chatHistory.size() << " chats" << Qt::endl;
    // The development server's stand-in for the mail a real server would send.
    QObject::connect(&server, &KorvainTestServer::resetCodeIssued,
                     [&out](const QString &login, const QString &code) {
                         // Qt::endl also flushes, so the code shows at once even when the output
                         // goes to a pipe or a file.
                         out << "password reset code for " << login << ": " << code << Qt::endl;
                     });
    QObject::connect(&server, &KorvainTestServer::invitationIssued,
                     [&out](const QString &email, const QString &code) {
                         out << "team invitation for " << email << ", registration code: " << code
                             << Qt::endl;
                     });

    // These lambdas hold out by reference. It is declared before server, so it still exists if a
    // signal is emitted while the server is being destroyed.
    QObject::connect(&server, &KorvainTestServer::clientConnected, [&out](int connection) {
        out << "client " << connection << " connected" << Qt::endl;
    });
    QObject::connect(
        &server, &KorvainTestServer::frameReceived, [&out](const KorvainTestServer::Frame &frame) {
            // Prints the command's name and not its content; the one field shown is the user_id of
            // a historyLoad, which prints as 0 when it is missing or not a number.
            out << "client " << frame.connection << ": " << frame.command << Qt::endl;
            // Which dialog a client opened: its list sorts by the newest record, so a row's
            // place tells the tests driving its window nothing.
            if (frame.command == QLatin1String("historyLoad"))
                out << "client " << frame.connection << " reads the dialog with "
                    << frame.object.value(QLatin1String("user_id")).toInt() << Qt::endl;
        });
    QObject::connect(&server, &KorvainTestServer::clientDisconnected, [&out](int connection) {
        out << "client " << connection << " disconnected" << Qt::endl;
    });
    return app.exec();
}
