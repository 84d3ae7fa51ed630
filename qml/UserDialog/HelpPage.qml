import QtQuick 2.12
import "./../Component"
import "./../ItemDialog" as Dialog

// What the users tab is for; also opens the invitation dialog.
Dialog.HelpPage {
    id: help

    caption.text: qsTr("Вы находитесь на вкладке \"Пользователи\"")

    function createInvite() {
        Director.createInvite()
        invite.open()
    }

    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 48
        anchors.top: parent.top
        anchors.topMargin: 64
        spacing: 16

        Repeater {
            model: [qsTr("Вкладка \"Пользователи\" - список всех созданных пользователей организации."),
                    qsTr("Для создания пользователя нажмите на кнопку: \"Создать пользователя\"."),
                    qsTr("Для редактирования уже существующего пользователя нажмите на него."),
                    qsTr("В данный момент функция удаления пользователя недоступна.")]
            delegate: Column {
                width: parent.width
                spacing: 16
                Text {
                    width: parent.width
                    text: modelData
                    font.pixelSize: 14
                    color: KorvainStyle.primaryColor
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.WordWrap
                }
                Rectangle {
                    visible: index === 0
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 96
                    height: 1
                    color: KorvainStyle.primaryColor
                }
            }
        }
    }

    Dialog.InviteDialog {
        id: invite
        objectName: "inviteDialog"
    }
}
