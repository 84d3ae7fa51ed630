#pragma once

#include <QWidget>

class QLabel;
class QRadioButton;
class ZdNumberEdit;

// The panel behind the dialog's self-destruct button: whether the next messages destroy
// themselves once read, and after how long.
class Msg_SD_Widget : public QWidget {
    Q_OBJECT
public:
    enum TYPE_SD_MSG : int { SD_OFF = 0, SD_ONCE = 1, SD_ALWAYS = 2 };
    Q_ENUM(TYPE_SD_MSG)

    Msg_SD_Widget();

    // Back to plain messages after a message sent in mode once.
    void resetToOff();
    // 0 for a text that is no lifetime entry; the entries are compared translated.
    static int secondsFromText(const QString &text);

    int mode() const { return currentMode; }
    QRadioButton *onceButton() const { return btnOnce; }
    QRadioButton *alwaysButton() const { return btnAlways; }
    QRadioButton *offButton() const { return btnOff; }
    ZdNumberEdit *oncePicker() const { return onceTime; }
    ZdNumberEdit *alwaysPicker() const { return alwaysTime; }

signals:
    void sgGetTimeMsg(Msg_SD_Widget::TYPE_SD_MSG type, int time);

private slots:
    void clickBtnOnceMsg();
    void clickBtnAlwsysMsg();
    void clickBtnMsgNoSD();
    void itemChanged();

private:
    void markChosen(QRadioButton *chosen);

    QLabel *head;
    QRadioButton *btnOnce;
    QRadioButton *btnAlways;
    QRadioButton *btnOff;
    ZdNumberEdit *onceTime;
    ZdNumberEdit *alwaysTime;
    int currentMode = SD_OFF;
};

Q_DECLARE_METATYPE(Msg_SD_Widget::TYPE_SD_MSG)
