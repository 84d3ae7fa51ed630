#pragma once

#include "core/web/CommandBuilder.h"
#include "core/web/NetworkGate.h"

#include <QJsonObject>
#include <QList>
#include <QPair>

#include <memory>

// A command manager that keeps what it would send and lets a test answer it.
struct NotesGate {
    NotesGate()
        : gate(std::make_unique<NetworkGate>(
              [this](const QString &command, const QJsonObject &json) {
                  sent.append({command, json});
              }))
    {
        gate->setClock([this] { return now; });
    }

    // Answers the frame at `index` (the last one when negative) with `reply`; the command and
    // the action id are taken from that frame unless the reply names them.
    void answer(const QJsonObject &reply, int index = -1)
    {
        const auto &frame = index < 0 ? sent.last() : sent.at(index);
        QJsonObject json = reply;
        if (!json.contains(QLatin1String("command")))
            json.insert(QStringLiteral("command"), frame.first);
        json.insert(QStringLiteral("actionId"), frame.second.value(QLatin1String("actionId")));
        gate->onResponse(json);
    }

    // Lets every pending command's deadline pass.
    void expire()
    {
        now += std::chrono::seconds(31);
        gate->checkTimeouts();
    }

    template <typename Command> bool run(std::unique_ptr<Command> command)
    {
        CommandBuilder builder(command);
        builder.execute();
        return builder.executed();
    }

    QList<QPair<QString, QJsonObject>> sent;
    NetworkGate::Clock::time_point now = NetworkGate::Clock::now();
    std::unique_ptr<NetworkGate> gate;
};
