import QtQuick 2.12
import "./../Component"
import "./../Component/Delegate"
import "./../ItemDialog"

// The unit's administrators: pick more, or drop the checked ones.
Page {
    id: page

    property var array: []
    property alias picker: picker

    caption.text: qsTr("Администраторы")

    function clear() {
        isChange = false
        array.splice(0, array.length)
        table.clearFilter()
        Presenter.userProxyModel.filter = ""
    }

    EditableTable {
        id: table
        objectName: "adminTable"
        anchors.fill: parent
        anchors.margins: 32
        anchors.topMargin: 56
        caption: qsTr("администраторы OU:")
        model: Presenter.adminUserProxyModel
        cellHeight: 48
        onChangedFilter: Presenter.adminUserProxyModel.filter = filter
        delegate: UserCheckDelegate {
            objectName: "adminRow"
            width: table.view.cellWidth
            height: 48
            firstText: model.login
            secondText: model.name
            onSelected: page.array.push(model.user)
            onUnselected: {
                var at = page.array.indexOf(model.user)
                if (at >= 0)
                    page.array.splice(at, 1)
            }
        }
        onAppend: {
            picker.list.clear()
            pickerSearch.clearFilter()
            Presenter.userProxyModel.filter = ""
            picker.startX = point.x
            picker.startY = point.y
            picker.open()
        }
        onRemove: {
            Presenter.adminUserModel.remove(page.array)
            page.array.splice(0, page.array.length)
            page.isChange = Presenter.adminUserModel.hasChanges()
        }
    }

    BasePopup {
        id: picker
        objectName: "adminPicker"
        property alias list: users
        title: qsTr("Добавить администраторов")
        y: 0
        onAccepted: {
            Presenter.adminUserModel.append(users.array)
            page.isChange = Presenter.adminUserModel.hasChanges()
        }

        SearchField {
            id: pickerSearch
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            onChangedFilter: Presenter.userProxyModel.filter = filter
        }
        AddUserList {
            id: users
            objectName: "adminPickerList"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: pickerSearch.bottom
            anchors.bottom: parent.bottom
            anchors.margins: 8
        }
    }
}
