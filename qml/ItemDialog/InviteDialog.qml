import QtQuick 2.12
import Korvain.Common 1.0
import "./../Component"
import "./../Component/Entity"

// The Director's invitation: its code to copy, a new code, and sending it by e-mail.
BasePopup {
    id: dialog

    title: qsTr("Пригласить пользователя")
    height: 384
    acceptButtonVisible: false
    rejectButtonName: qsTr("Закрыть")

    function sendEmail() {
        sendButton.forceActiveFocus()
        email.save()
        if (email.validate())
            Director.sendInvite()
        email.forceActiveFocus()
    }

    onAboutToShow: email.dataText = ""

    Clipboard {
        id: clipboard
    }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 8
        spacing: 8

        RegularText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Код приглашения:")
            font.pixelSize: 16
        }

        TextEdit {
            id: code
            objectName: "inviteCode"
            anchors.horizontalCenter: parent.horizontalCenter
            readOnly: true
            selectByMouse: true
            font.pixelSize: 18
            text: Director.invite.code
        }

        ActionButton {
            objectName: "copyButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 180
            height: 30
            font.pixelSize: 14
            text: qsTr("Скопировать в буфер")
            onClicked: clipboard.text = code.text
        }

        ActionButton {
            objectName: "regenerateButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 180
            height: 30
            font.pixelSize: 14
            text: qsTr("Перегенерировать")
            onClicked: Director.createInvite()
        }

        Item {
            width: 1
            height: 48 - 8 * 2
        }

        TextField {
            id: email
            objectName: "inviteEmail"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 280
            object: Director.invite.email
            labelText: qsTr("E-mail")
            helpText: qsTr("Укажите email")
            errorText: qsTr("Неверный")
            emptyText: qsTr("Не может быть пустым")
            Keys.onReturnPressed: dialog.sendEmail()
            Keys.onEnterPressed: dialog.sendEmail()
        }

        ActionButton {
            id: sendButton
            objectName: "sendButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 180
            height: 30
            font.pixelSize: 14
            text: qsTr("Отправить email")
            enabled: email.dataText.length > 0
            onClicked: dialog.sendEmail()
        }
    }
}
