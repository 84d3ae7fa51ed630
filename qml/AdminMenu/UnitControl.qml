import QtQuick 2.12
import "./../Component"
import "./../ItemDialog"
import "./../Utils"

// Search, "Создать отдел" and the unit tree of the full view.
MainItem {
    id: control

    signal addItem
    signal selectRoot
    signal selectItem(var unit)
    signal deleteItem(var unit)

    function open() {
        tree.open()
    }

    // The unit filter stays: the tree keeps showing what was searched for.
    function clearFilter() {
    }

    SearchField {
        id: search
        objectName: "unitSearch"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        onChangedFilter: {
            Presenter.unitProxyModel.filter = filter
            tree.expandAll()
        }
    }

    ButtonControl {
        id: addButton
        objectName: "addUnitButton"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: search.bottom
        height: 48 * 0.7
        text: qsTr("Создать отдел")
        image_normal: KorvainStyle.icon.add_disable
        image_select: KorvainStyle.icon.add
        onClick: {
            control.addItem()
            tree.unSelect()
        }
    }

    UnitTree {
        id: tree
        objectName: "unitTree"
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: parent.right
        anchors.top: addButton.bottom
        anchors.topMargin: addButton.height / 3
        anchors.bottom: parent.bottom
        onSelect: {
            addButton.unSelect()
            control.selectItem(unit)
        }
        onDeleteItem: {
            confirm.unit = unit
            confirm.open()
        }
    }

    BasePopup {
        id: confirm
        objectName: "deleteUnitConfirm"
        property var unit
        parent: tree
        width: tree.width - 48
        height: 96
        buttonMargin: 8
        title: qsTr("Уверены")
        acceptButtonName: qsTr("Да")
        rejectButtonName: qsTr("Нет")
        onAccepted: control.deleteItem(unit)
    }
}
