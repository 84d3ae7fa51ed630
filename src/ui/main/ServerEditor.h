#pragma once

#include "ui/widgets/QPaintedWidgetClick.h"

#include <QItemSelection>

class QItemSelectionModel;
class Ui_ServerEditor;

namespace KorvainSettings {
class Settings;
}

// The page on which the user adds, changes and removes server addresses. Every change goes to
// the settings store at once and is announced through serversUpdated().
class ServerEditor : public QPaintedWidgetClick {
    Q_OBJECT
public:
    explicit ServerEditor(QWidget *parent = nullptr);
    ~ServerEditor() override;

signals:
    void openServerSelector();
    void serversUpdated();

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void addServer();
    void editServer();
    void deleteServer();
    void selectionChanged(QItemSelection selected);
    void back();

private:
    void fillList();

    Ui_ServerEditor *ui;
    KorvainSettings::Settings *settings;
    QItemSelectionModel *selectionModel; // owned by the list
};
