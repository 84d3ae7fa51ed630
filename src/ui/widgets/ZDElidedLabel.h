#pragma once

#include <QLabel>

// A one-line label that cuts its text at the right with an ellipsis to fit its width.
class ZDElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ZDElidedLabel(QWidget *parent = nullptr);
    explicit ZDElidedLabel(const QString &text, QWidget *parent = nullptr);

    // Hides QLabel::setText: the label's own text stays empty, the full text is painted elided.
    void setText(const QString &text);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString fullText;
};
