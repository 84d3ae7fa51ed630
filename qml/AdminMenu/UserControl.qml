import QtQuick 2.12
import "./../Component"
import "./../ItemDialog"
import "./../Utils"

// Search, the two buttons and the user list of the administration views.
MainItem {
    id: control

    signal addItem
    signal selectItem(var user)
    signal deleteItem(var user)
    signal createInvite

    function open() {
    }

    function clearFilter() {
        search.clearFilter()
        Presenter.userProxyModel.filter = ""
    }

    SearchField {
        id: search
        objectName: "userSearch"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        onChangedFilter: Presenter.userProxyModel.filter = filter
    }

    ButtonControl {
        id: inviteButton
        objectName: "inviteButton"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: search.bottom
        height: isSimple ? 48 : 0
        visible: isSimple
        enabled: isSimple
        text: qsTr("Пригласить пользователя")
        image_normal: KorvainStyle.icon.add_group_disable
        image_select: KorvainStyle.icon.add_group
        onClick: {
            control.createInvite()
            addButton.unSelect()
            list.unSelect()
        }
    }

    ButtonControl {
        id: addButton
        objectName: "addUserButton"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: inviteButton.bottom
        height: 48
        text: qsTr("Создать пользователя")
        image_normal: KorvainStyle.icon.add_user_disable
        image_select: KorvainStyle.icon.add_user
        onClick: {
            control.addItem()
            list.unSelect()
            inviteButton.unSelect()
        }
    }

    UserList {
        id: list
        objectName: "userList"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: addButton.bottom
        anchors.bottom: parent.bottom
        onSelect: {
            addButton.unSelect()
            inviteButton.unSelect()
            control.selectItem(user)
        }
        onDeleteItem: {
            confirm.user = user
            confirm.open()
        }
    }

    BasePopup {
        id: confirm
        objectName: "deleteConfirm"
        property var user
        parent: list
        width: list.width - 48
        height: 96
        buttonMargin: 8
        title: qsTr("Уверены")
        acceptButtonName: qsTr("Да")
        rejectButtonName: qsTr("Нет")
        onAccepted: control.deleteItem(user)
    }
}
