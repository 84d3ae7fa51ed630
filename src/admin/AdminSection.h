#pragma once

#include "ou/Director.h"
#include "ui/main/AppSection.h"

class AdministrationWidget;
class QStackedWidget;

// The administration section: the organisation's list on the left, the page of the chosen
// object on the right. Reloads the whole organisation whenever it is opened.
class AdminSection : public AppSection {
public:
    // The application opens the simple view (users only); the full one adds units and groups.
    enum class View { Simple, Full };
    explicit AdminSection(View view = View::Simple);
    ~AdminSection() override;

    void addUserPage();
    void addUnitPage();
    void addGroupPage();

    logic::ou::Director *director() { return &m_director; }
    AdministrationWidget *listView() const { return left; }
    QStackedWidget *pages() const { return right; }

protected:
    void initView(AppSectionView &view) override;
    void onActivated() override;

private:
    logic::ou::Director m_director;
    bool isSimple;
    QStackedWidget *right;
    AdministrationWidget *left;
};
