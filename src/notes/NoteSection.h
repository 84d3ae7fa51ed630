#pragma once

#include "notes/Director.h"
#include "ui/main/AppSection.h"

class EntityWidget;
class NoteListWidget;
class QStackedWidget;

// The notes section: the vault's folder list on the left, one entry's page on the right.
class NoteSection : public AppSection {
public:
    NoteSection();
    ~NoteSection() override;

    logic::note::Director *director() { return &notes; }
    NoteListWidget *listWidget() const { return list; }
    EntityWidget *entityWidget() const { return entity; }

protected:
    void initView(AppSectionView &view) override;
    void onActivated() override;

private:
    logic::note::Director notes;
    NoteListWidget *list = nullptr;
    QStackedWidget *right = nullptr;
    EntityWidget *entity = nullptr;
};
