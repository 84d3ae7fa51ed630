import QtQuick 2.12
import "./../Component"
import "./../Component/Delegate"
import "./../ItemDialog"
import korvain 1.0

// The group's name, its owner, "Замкнутый" on creation and its member units and users.
Page {
    id: page

    property alias nameField: nameField
    property alias ownerField: ownerField
    property alias closeBox: closeBox
    property alias picker: picker
    property bool membersChanged: false
    property var userArray: []
    property var unitArray: []

    isChange: nameField.isChange || ownerField.isChange || membersChanged
    caption.text: isCreate ? qsTr("Создание группы") : qsTr("Редактирование группы")

    function clear() {
        nameField.isChange = false
        ownerField.isChange = false
        membersChanged = false
        ownerField.clear()
        userArray.splice(0, userArray.length)
        unitArray.splice(0, unitArray.length)
        members.clearFilter()
    }

    Column {
        id: fields
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 32
        anchors.top: parent.top
        anchors.topMargin: 56
        spacing: 12

        TextField {
            id: nameField
            objectName: "groupNameField"
            width: parent.width
            object: currentGroup ? currentGroup.name : undefined
            labelText: qsTr("Наименование")
            helpText: qsTr("Введите наименование группы")
            errorText: qsTr("Ошибочное имя группы")
            emptyText: qsTr("Имя группы не может быть пустым")
        }

        ParentUnitField {
            id: ownerField
            objectName: "groupOwnerField"
            width: parent.width
            canErase: false
        }

        CheckBox {
            id: closeBox
            objectName: "groupCloseBox"
            isBottom: false
            width: 160
            text: qsTr("Замкнутый")
            visible: isCreate
            enabled: isCreate
        }
    }

    EditableTable {
        id: members
        objectName: "memberTable"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 32
        anchors.top: fields.bottom
        anchors.topMargin: 12
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 32
        caption: qsTr("Подчиненные отделы и пользователи:")
        model: Presenter.linkItemProxyModel
        onChangedFilter: Presenter.linkItemProxyModel.filter = filter
        delegate: OneLineCheckDelegate {
            objectName: "memberRow"
            readonly property bool isUser: model.type === LinkItemModel.UserType
            width: members.view.cellWidth
            text: model.name
            icon: isUser ? KorvainStyle.icon.users : KorvainStyle.icon.ou
            onSelected: {
                if (isUser)
                    page.userArray.push(model.user)
                else
                    page.unitArray.push(model.unit)
            }
            onUnselected: {
                var array = isUser ? page.userArray : page.unitArray
                var at = array.indexOf(isUser ? model.user : model.unit)
                if (at >= 0)
                    array.splice(at, 1)
            }
        }
        onAppend: {
            picker.clear()
            picker.clearFilter()
            picker.startX = point.x
            picker.startY = point.y
            picker.open()
        }
        onRemove: {
            Presenter.linkItemModel.removeUsers(page.userArray)
            Presenter.linkItemModel.removeUnits(page.unitArray)
            page.userArray.splice(0, page.userArray.length)
            page.unitArray.splice(0, page.unitArray.length)
            page.membersChanged = Presenter.linkItemModel.hasChanges()
        }
    }

    ItemPopup {
        id: picker
        objectName: "memberPicker"
        title: qsTr("Добавить в группу")
        onAccepted: {
            Presenter.linkItemModel.appendUsers(userArray)
            Presenter.linkItemModel.appendUnits(unitArray)
            page.membersChanged = Presenter.linkItemModel.hasChanges()
        }
    }
}
