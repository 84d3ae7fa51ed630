import QtQuick 2.12
import "./../Component"
import "./../ItemDialog" as Dialog

// The dialog of one user: create or edit.
Dialog.Main {
    id: dialog

    property alias mainPage: mainPage

    content: [
        MainPage {
            id: mainPage
            onInvalid: dialog.showError(qsTr("Некоторые поля заполнены некорректно"))
        },
        ListPage {
            id: unitsPage
            caption.text: qsTr("Администратор в отделах")
            model: Presenter.unitWhenAdminProxyModel
            icon: KorvainStyle.icon.folder
        },
        ListPage {
            id: groupsPage
            caption.text: qsTr("Находится в группах")
            model: Presenter.groupInUserProxyModel
            icon: KorvainStyle.icon.group
        }
    ]

    function clear() {
        objectclear()
        mainPage.ownerField.clear()
        mainPage.ownerField.unit = currentUser && currentUser.owner ? currentUser.owner.object
                                                                    : null
    }

    function create() {
        if (!mainPage.changeData())
            return false
        currentUser.setOwner(isSimple ? Director.firstUnit : mainPage.ownerField.unit, false)
        if (isSimple && mainPage.adminBox.checked)
            Director.createUserAsAdmin(currentUser)
        else
            Director.createUser(currentUser)
        return true
    }

    function change() {
        var sent = false
        var ownerChanged = !isSimple && mainPage.ownerField.isChange
        if (mainPage.dataChanged() || mainPage.enableBox.isChange || ownerChanged) {
            if (!mainPage.changeData())
                return false
            Director.changeUser(currentUser)
            sent = true
        }
        if (ownerChanged) {
            currentUser.setOwner(mainPage.ownerField.unit, false)
            Director.moveUser(currentUser)
            mainPage.ownerField.isChange = false
        }
        if (mainPage.adminBox.isChange && mainPage.adminBox.enabled) {
            if (!mainPage.changeData())
                return false
            Director.changeUserToLinkUnitAsAdmin(currentUser.owner, currentUser)
            sent = true
        }
        mainPage.clear()
        return sent ? true : nothingToSend
    }

    function createInvite() {
        Director.createInvite()
        invite.open()
    }

    Dialog.InviteDialog {
        id: invite
        objectName: "inviteDialog"
    }

    // The simple view edits only the user's own fields.
    Component.onCompleted: {
        if (isSimple) {
            swipe.removeItem(groupsPage)
            swipe.removeItem(unitsPage)
        }
    }
}
