import QtQuick 2.12
import "./../Component"
import "./../ItemDialog"
import "./../Utils"

// Search, "Создать группу" and the group list of the full view.
MainItem {
    id: control

    signal addItem
    signal selectItem(var group)
    signal deleteItem(var group)

    function open() {
    }

    function clearFilter() {
        search.clearFilter()
        Presenter.groupProxyModel.filter = ""
    }

    SearchField {
        id: search
        objectName: "groupSearch"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        onChangedFilter: Presenter.groupProxyModel.filter = filter
    }

    ButtonControl {
        id: addButton
        objectName: "addGroupButton"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: search.bottom
        height: 48 * 0.7
        text: qsTr("Создать группу")
        image_normal: KorvainStyle.icon.add_disable
        image_select: KorvainStyle.icon.add
        onClick: {
            list.unSelect()
            control.addItem()
        }
    }

    GroupList {
        id: list
        objectName: "groupList"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: addButton.bottom
        anchors.bottom: parent.bottom
        onSelect: {
            addButton.unSelect()
            control.selectItem(group)
        }
        onDeleteItem: {
            confirm.group = group
            confirm.open()
        }
    }

    BasePopup {
        id: confirm
        objectName: "deleteGroupConfirm"
        property var group
        parent: list
        width: list.width - 48
        height: 96
        buttonMargin: 8
        title: qsTr("Уверены")
        acceptButtonName: qsTr("Да")
        rejectButtonName: qsTr("Нет")
        onAccepted: control.deleteItem(group)
    }
}
