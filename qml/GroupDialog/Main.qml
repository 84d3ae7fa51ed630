import QtQuick 2.12
import "./../Component"
import "./../ItemDialog" as Dialog

// The dialog of one security group: create or edit.
Dialog.Main {
    id: dialog

    property alias mainPage: mainPage
    property alias visibilityPage: visibilityPage

    content: [
        MainPage {
            id: mainPage
        },
        VisibilityPage {
            id: visibilityPage
        }
    ]

    // A new group goes under the root until another owner is picked.
    function showOwner() {
        mainPage.ownerField.unit = currentGroup && currentGroup.owner && currentGroup.owner.object
                ? currentGroup.owner.object : Director.rootUnit
    }

    function clear() {
        objectclear()
        showOwner()
    }

    function storeName() {
        if (!mainPage.nameField.validate()) {
            swipe.currentIndex = 0
            return false
        }
        mainPage.nameField.save()
        return true
    }

    function create() {
        if (!storeName())
            return false
        currentGroup.setOwner(mainPage.ownerField.unit, false)
        var model = Presenter.linkItemModel
        if (!mainPage.closeBox.checked)
            Director.createGroupFull(currentGroup, model.users,
                                     Presenter.discoverableGroupModel.list, model.units)
        else
            Director.createGroupClose(currentGroup, model.units, model.users)
        mainPage.clear()
        visibilityPage.clear()
        showOwner()
        return true
    }

    function change() {
        var sent = false
        if (mainPage.nameField.isChange) {
            if (!storeName())
                return false
            Director.changeGroup(currentGroup)
            mainPage.nameField.isChange = false
            sent = true
        }
        if (mainPage.ownerField.isChange) {
            currentGroup.setOwner(mainPage.ownerField.unit, false)
            Director.moveGroup(currentGroup)
            mainPage.ownerField.isChange = false
            sent = true
        }
        if (visibilityPage.isChange && Presenter.discoverableGroupModel.hasChanges()) {
            Director.changeGroupDiscoverable(currentGroup, Presenter.discoverableGroupModel.list)
            sent = true
        }
        if (mainPage.membersChanged) {
            // Of the two lists, the Director sends only one that holds a change.
            if (Presenter.linkItemModel.hasChanges()) {
                Director.changeUnitToGroupLink(currentGroup, Presenter.linkItemModel.units)
                Director.changeUserToGroupLink(currentGroup, Presenter.linkItemModel.users)
                sent = true
            }
            mainPage.membersChanged = false
            mainPage.clear()
            showOwner()
        }
        visibilityPage.clear()
        return sent ? true : nothingToSend
    }

    Component.onCompleted: showOwner()
}
