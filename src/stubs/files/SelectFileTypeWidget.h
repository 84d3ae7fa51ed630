#pragma once

#include <QWidget>

// The three buttons that choose the file list. Stand-in: its title and the list type it starts
// with; the section emits the press signals itself.
class SelectFileTypeWidget : public QWidget {
    Q_OBJECT
public:
    explicit SelectFileTypeWidget(QWidget *parent = nullptr);

    // 1 received, 2 sent, 3 favourites.
    int listType() const { return type; }

signals:
    void pressFavorites();
    void pressIncomings();
    void pressOutgoings();

private:
    int type = 3;
};
