#pragma once

#include "chat/BaseUserMessage.h"

#include <QFont>
#include <QMargins>
#include <QPair>
#include <QSize>
#include <QVector>

// A text message; the payload is the decrypted text as the sender wrote it.
class UserSimpleMessage : public BaseUserMessage {
public:
    UserSimpleMessage(int id, const QDateTime &time, bool isFavorites, int readState, int senderId,
                      const QString &senderName, const QString &text, const QPixmap &avatar);

    QString text() const { return payload.toString(); }

    QWidget *createWidget() override;

    // What the text label of this message's bubble measured, for the font, margins and minimum
    // width it was measured with: the row's widget is built again each time it scrolls into
    // view, and laying the text out for every size question is most of that cost.
    struct TextSizes {
        QFont font;
        QMargins margins;
        int minimumWidth = -1;
        QSize hint;
        QSize minimumHint;
        QVector<QPair<int, int>> heights; // width, height
    };
    TextSizes textSizes;
};
