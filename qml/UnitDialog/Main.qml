import QtQuick 2.12
import "./../Component"
import "./../ItemDialog" as Dialog

// The dialog of one unit: create or edit.
Dialog.Main {
    id: dialog

    property alias mainPage: mainPage
    property alias adminPage: adminPage

    content: [
        MainPage {
            id: mainPage
        },
        AdminPage {
            id: adminPage
        },
        ExtraPage {
            id: extraPage
        }
    ]

    // A new unit goes under the root until another owner is picked.
    function showOwner() {
        mainPage.ownerField.unit = currentUnit && currentUnit.owner && currentUnit.owner.object
                ? currentUnit.owner.object : Director.rootUnit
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
        currentUnit.setOwner(mainPage.ownerField.unit, false)
        if (!mainPage.closeBox.checked)
            Director.createUnitFull(currentUnit, Presenter.adminUserModel.list())
        else
            Director.createUnitClose(currentUnit, Presenter.adminUserModel.list())
        mainPage.nameField.isChange = false
        mainPage.ownerField.isChange = false
        adminPage.clear()
        return true
    }

    function change() {
        var sent = false
        if (mainPage.nameField.isChange) {
            if (!storeName())
                return false
            Director.changeUnit(currentUnit)
            mainPage.nameField.isChange = false
            sent = true
        }
        if (mainPage.ownerField.isChange) {
            Director.moveUnit(currentUnit, mainPage.ownerField.unit)
            mainPage.ownerField.isChange = false
            sent = true
        }
        if (adminPage.isChange) {
            if (Presenter.adminUserModel.hasChanges()) {
                Director.changeUsersToUnitAsAdmin(currentUnit, Presenter.adminUserModel.list())
                sent = true
            }
            adminPage.clear()
        }
        return sent ? true : nothingToSend
    }

    Component.onCompleted: showOwner()
}
