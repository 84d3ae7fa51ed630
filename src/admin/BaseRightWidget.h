#pragma once

#include <QQuickWidget>

namespace logic {
namespace ou {
class Director;
} // namespace ou
} // namespace logic

// Makes the organisation's object pointers known to the meta-type system.
void registerPointerTypes();

// A page of the administration section's right side: the help page or the editing page of one
// object, each a fresh QML root.
class BaseRightWidget : public QQuickWidget {
    Q_OBJECT
public:
    BaseRightWidget(logic::ou::Director *director, QWidget *parent = nullptr);

public slots:
    void setHelpPage();
    void setMainPage();
    void showOk();
    void showError();
    virtual void clearContext() = 0;

protected:
    virtual QString helpPageUrl() const = 0;
    virtual QString mainPageUrl() const = 0;
    // Calls a function of the current root item; nothing when the root has none.
    void invokeRoot(const char *function);
    // Empties the page now shown before a new object is put in.
    void clearStep() { invokeRoot("clear"); }

    logic::ou::Director *director;
};
