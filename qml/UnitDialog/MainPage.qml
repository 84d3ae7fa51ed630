import QtQuick 2.12
import "./../Component"
import "./../Component/Delegate"
import "./../ItemDialog"

// The unit's name, its owner, "Замкнутый" on creation, its users and an invitation into it.
Page {
    id: page

    property alias nameField: nameField
    property alias ownerField: ownerField
    property alias closeBox: closeBox

    isChange: nameField.isChange || ownerField.isChange
    caption.text: isCreate ? qsTr("Создание ветки") : qsTr("Редактирование ветки")

    function clear() {
        nameField.isChange = false
        ownerField.isChange = false
        ownerField.clear()
        users.clearFilter()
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
            objectName: "unitNameField"
            width: parent.width
            object: currentUnit ? currentUnit.name : undefined
            labelText: qsTr("Наименование ветки:")
            helpText: qsTr("Введите название отдела")
            errorText: qsTr("Неверное имя отдела")
            emptyText: qsTr("Имя отдела не может быть пустым")
        }

        ParentUnitField {
            id: ownerField
            objectName: "unitOwnerField"
            width: parent.width
            height: 56
            // A unit cannot move below itself.
            excluded: isCreate ? null : currentUnit
        }

        CheckBox {
            id: closeBox
            objectName: "closeBox"
            isBottom: false
            width: 160
            text: qsTr("Замкнутый")
            visible: isCreate
            enabled: isCreate
        }
    }

    SimpleTable {
        id: users
        objectName: "unitUsers"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 32
        anchors.top: fields.bottom
        anchors.topMargin: 12
        anchors.bottom: inviteButton.top
        caption: qsTr("пользователи OU:")
        model: Presenter.userInUnitProxyModel
        cellHeight: 48
        onChangedFilter: Presenter.userInUnitProxyModel.filter = filter
        delegate: UserDelegate {
            width: users.view.cellWidth
            height: 48
            firstText: model.login
            secondText: model.name
        }
    }

    ActionButton {
        id: inviteButton
        objectName: "unitInviteButton"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        // Clear of the page indicator.
        anchors.bottomMargin: 40
        width: 180
        height: 30
        font.pixelSize: 14
        text: qsTr("Пригласить")
        enabled: !isCreate && !!currentUnit
        onClicked: {
            Director.invite.unit = currentUnit
            Director.createInvite()
            invite.startX = inviteButton.x + inviteButton.width / 2
            invite.startY = inviteButton.y
            invite.open()
        }
    }

    InviteDialog {
        id: invite
        objectName: "unitInviteDialog"
    }
}
