#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

// The widgets of the list buttons.
struct SelectFileTypeWidgetForm {
    void setupUi(QWidget *column);

    QVBoxLayout *verticalLayout;
    QLabel *header;
    QPushButton *favorites;
    QPushButton *incomings;
    QPushButton *outgoings;
};

// The three buttons that choose the file list; exactly one is checked at any time.
class SelectFileTypeWidget : public QWidget {
    Q_OBJECT
public:
    explicit SelectFileTypeWidget(QWidget *parent = nullptr);
    ~SelectFileTypeWidget() override;

    // 1 received, 2 sent, 3 favourites.
    int listType() const { return type; }

    SelectFileTypeWidgetForm *ui;

signals:
    void pressFavorites();
    void pressIncomings();
    void pressOutgoings();

private slots:
    void onFavoritesClicked(bool checked);
    void onIncomingsClicked(bool checked);
    void onOutgoingsClicked(bool checked);

private:
    // The clicked button: a click on the checked one changes nothing, another becomes the list.
    bool choose(QPushButton *button, bool checked, int listType);

    int type = 3;
};
