import QtQuick 2.12
import QtQuick.Layouts 1.12
import korvain 1.0
import "./../Component"
import "./../Component/Entity"
import "./../AdminMenu"
import "./../ItemDialog"

// Path line, add button and the list of the shown folder, with the menus and pop-ups they open.
Item {
    id: control

    signal addAccount
    signal addContact
    signal addBankCard
    signal addMemo
    signal addFile
    signal addFolder(string name)
    signal backFolder
    signal homeFolder
    signal selectNode(Node node)
    signal deleteNode(Node node)

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PathControl {
            Layout.fillWidth: true
            Layout.preferredHeight: 24
            onHomeFolder: control.homeFolder()
        }

        ButtonControl {
            id: addButton
            objectName: "addButton"
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            image_normal: KorvainStyle.icon.add_user_disable
            image_select: KorvainStyle.icon.add_user
            text: qsTr("Добавить запись")
            onClick: {
                list.unSelect()
                addMenu.popup()
            }
        }

        NodeList {
            id: list
            objectName: "nodeList"
            clip: true
            Layout.fillWidth: true
            Layout.fillHeight: true
            onBackFolder: control.backFolder()
            onSelectNode: {
                addButton.unSelect()
                control.selectNode(node)
            }
            onAskDelete: {
                deletePopup.node = node
                deletePopup.open()
            }
            onRenameNode: {
                if (text === "")
                    return
                if (Director.canRenameNode(text))
                    Director.renameOldNote(node, text)
                else
                    namePopup.open()
            }
        }
    }

    AddNodeMenu {
        id: addMenu
        objectName: "addMenu"
        onAddAccount: control.addAccount()
        onAddMemo: control.addMemo()
        onAddContact: control.addContact()
        onAddBankCard: control.addBankCard()
        onAddFile: control.addFile()
        onAddFolder: folderPopup.open()
    }

    BasePopup {
        id: folderPopup
        objectName: "folderPopup"
        width: list.width - 48
        height: 160
        buttonMargin: 8
        title: qsTr("Создать папку")
        acceptButtonName: qsTr("Да")
        rejectButtonName: qsTr("Нет")
        acceptButtonVisible: folderName.text !== ""
        acceptButtonEnabled: folderName.text !== ""
        onAboutToShow: folderName.text = ""
        onOpened: folderName.forceActiveFocus()
        onAccepted: {
            if (Director.canCreateNode(folderName.text))
                control.addFolder(folderName.text)
            else
                namePopup.open()
        }

        InputField {
            id: folderName
            objectName: "folderName"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 16
            anchors.verticalCenter: parent.verticalCenter
            placeholderText: qsTr("Наименование")
            selectByMouse: true
            Keys.onReturnPressed: {
                if (text !== "")
                    folderPopup.accept()
            }
        }
    }

    BasePopup {
        id: namePopup
        objectName: "namePopup"
        width: list.width - 48
        height: 160
        buttonMargin: 8
        title: qsTr("Проблема")
        acceptButtonName: qsTr("Ok")
        rejectButtonName: qsTr("Отмена")

        RegularText {
            anchors.top: parent.top
            anchors.horizontalCenter: parent.horizontalCenter
            font.pixelSize: 14
            text: qsTr(" Объект с таким именем уже есть")
        }
    }

    BasePopup {
        id: deletePopup
        objectName: "deletePopup"
        property Node node: null
        width: list.width - 48
        height: 96
        buttonMargin: 8
        title: qsTr("Вы уверены?")
        acceptButtonName: qsTr("Да")
        rejectButtonName: qsTr("Нет")
        onAccepted: control.deleteNode(node)
    }
}
