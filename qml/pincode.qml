import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import "Utils"
import "Component" as KorvainComponent
import "ItemDialog" as Korvain

// The lock screen. "pinCodeController" (Wnd_PinCode) takes the password and reports a refusal.
MainItem {
    id: root

    function accept() {
        if (!password.validate())
            return
        notice.text = ""
        // Kept, and no waiting, when it could not go.
        if (!pinCodeController.login(password.dataText))
            return
        password.dataText = ""
        root.state = "loading"
    }

    QtObject {
        id: passwordValue
        property string value
        function canEmpty() {
            return false
        }
        function isEmpty(val) {
            return val === undefined || val.length === 0
        }
        function isValid(val) {
            return !isEmpty(val)
        }
    }

    Connections {
        target: pinCodeController
        function onAuthFailed() {
            root.state = ""
            password.setError(qsTr("Неверный логин или пароль"))
            password.forceActiveFocus()
        }
        function onNotSent(text) {
            notice.text = text
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: "transparent"
        }

        ColumnLayout {
            id: column
            Layout.fillHeight: true
            spacing: 20

            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                color: "transparent"
            }

            Image {
                id: korvanLogo
                objectName: "korvanLogo"
                property bool playing: false
                source: "qrc:/style/newStyle/pics/svg/loading2.svg"
                fillMode: Image.PreserveAspectFit
                sourceSize.height: 120
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredHeight: 120

                onPlayingChanged: {
                    if (!playing)
                        opacity = 1
                }
                SequentialAnimation on opacity {
                    running: korvanLogo.playing
                    loops: Animation.Infinite
                    NumberAnimation { to: 0.35; duration: 600; easing.type: Easing.InOutQuad }
                    NumberAnimation { to: 1.0; duration: 600; easing.type: Easing.InOutQuad }
                }
            }

            Text {
                id: enterPassLabel
                objectName: "enterPassLabel"
                text: qsTr("Введите пароль")
                font.pixelSize: 34
                font.family: "Open Sans"
                font.bold: true
                color: "#3761ad"
                horizontalAlignment: Text.AlignHCenter
                Layout.alignment: Qt.AlignHCenter
            }

            Rectangle {
                id: rowSpacer2
                objectName: "rowSpacer2"
                Layout.fillWidth: true
                Layout.fillHeight: true
                color: "transparent"
            }

            KorvainComponent.TextField {
                id: password
                objectName: "password"
                object: passwordValue
                emptyText: qsTr("Пароль не может быть пустым")
                echoMode: eyeArea.pressed ? TextInput.Normal : TextInput.Password
                leftPadding: lock.width + 4
                rightPadding: 30
                validateOnFocusChange: false
                focus: true
                Layout.alignment: Qt.AlignHCenter
                KeyNavigation.tab: acceptButton
                Keys.onReturnPressed: root.accept()
                Keys.onEnterPressed: root.accept()

                Rectangle {
                    id: lock
                    width: 20
                    height: 20
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    color: KorvainComponent.KorvainStyle.paperColor
                    Image {
                        anchors.fill: parent
                        source: "qrc:/style/newStyle/pics/auth/passwd.png"
                        fillMode: Image.PreserveAspectFit
                    }
                }

                Image {
                    id: eye
                    objectName: "eye"
                    width: 24
                    height: 20
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    source: "qrc:/style/newStyle/pics/administration/invis.png"
                    fillMode: Image.PreserveAspectFit
                    MouseArea {
                        id: eyeArea
                        anchors.centerIn: parent
                        height: password.height
                        width: height
                    }
                }
            }

            Rectangle {
                id: rowSpacer3
                objectName: "rowSpacer3"
                Layout.fillWidth: true
                Layout.fillHeight: true
                color: "white"
            }

            Korvain.ActionButton {
                id: acceptButton
                objectName: "acceptButton"
                text: qsTr("Ок")
                font.pixelSize: 17
                activeFocusOnTab: true
                Layout.preferredWidth: 150
                Layout.preferredHeight: 40
                Layout.alignment: Qt.AlignHCenter
                KeyNavigation.tab: logoutButton
                onClicked: root.accept()
            }

            Korvain.ActionButton {
                id: logoutButton
                objectName: "logoutButton"
                text: qsTr("Выход")
                font.pixelSize: 17
                mainColor: KorvainComponent.KorvainStyle.primaryColorText
                textColor: KorvainComponent.KorvainStyle.primaryColor
                activeFocusOnTab: true
                Layout.preferredWidth: 150
                Layout.preferredHeight: 40
                Layout.alignment: Qt.AlignHCenter
                onClicked: {
                    notice.text = ""
                    pinCodeController.askToLogOut()
                }
            }

            // Why nothing went, when it could not.
            Text {
                id: notice
                objectName: "notice"
                visible: text.length > 0
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 14
                font.family: "Open Sans"
                color: "red"
                Layout.preferredWidth: 320
                Layout.alignment: Qt.AlignHCenter
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                color: "transparent"
            }

            Text {
                id: version
                objectName: "versionText"
                text: Qt.application.version
                font.pixelSize: 12
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 20

                ToolTip.visible: versionArea.containsMouse
                ToolTip.delay: 1000
                ToolTip.text: versionArea.containsMouse ? pinCodeController.sessionShort() : ""

                MouseArea {
                    id: versionArea
                    anchors.fill: parent
                    hoverEnabled: true
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: "transparent"
        }
    }

    Image {
        anchors.top: parent.top
        anchors.left: parent.left
        source: "qrc:/style/newStyle/pics/wnd/topleft.png"
    }

    Image {
        anchors.bottom: parent.bottom
        anchors.right: parent.right
        source: "qrc:/style/newStyle/pics/wnd/bottomright.png"
    }

    states: State {
        name: "loading"
        PropertyChanges { target: password; opacity: 0; enabled: false }
        PropertyChanges { target: acceptButton; opacity: 0; enabled: false }
        PropertyChanges { target: logoutButton; opacity: 0; enabled: false }
        PropertyChanges { target: enterPassLabel; opacity: 0 }
        PropertyChanges { target: rowSpacer2; opacity: 0 }
        PropertyChanges { target: rowSpacer3; opacity: 0 }
        PropertyChanges { target: korvanLogo; playing: true; Layout.fillWidth: true }
    }
}
