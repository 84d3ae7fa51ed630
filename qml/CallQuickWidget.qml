import QtQuick 2.7
import QtQuick.Controls 2.0
import QtQuick.Layouts 1.3
import QtQml 2.3

// The group call page. The window drives it through the functions below and hears the buttons
// through "controller".
Item {
    id: root
    width: 400
    height: 600
    state: "incoming"

    ListModel {
        id: companions
    }

    function showIncomingCall(name, iconName) {
        companions.clear()
        root.state = "incoming"
        iconLabel.text = iconName
        nameLabel.text = name
    }

    function showOutcomingCall(name, iconName) {
        companions.clear()
        root.state = "outcoming"
        iconLabel.text = iconName
        nameLabel.text = name
    }

    function updateCompanion(name, status) {
        for (var i = 0; i < companions.count; ++i) {
            if (companions.get(i).name === name) {
                companions.setProperty(i, "status", status)
                return
            }
        }
        companions.append({"name": name, "status": status})
    }

    function setTime(time) {
        timeLabel.text = time
    }

    function connectionEstablished() {
        root.state = ""
    }

    function micStateChanged(state) {
        micImage.source = state ? "qrc:/style/newStyle/pics/call/mic_on.png"
                                : "qrc:/style/newStyle/pics/call/mic_off.png"
    }

    onStateChanged: console.log("chat call widget state changed to " + root.state)

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#2A60B1" }
            GradientStop { position: 1.0; color: "#B8CAE5" }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Label {
            id: titleLabel
            objectName: "title"
            text: qsTr("Групповой звонок")
            font.pixelSize: 16
            color: "white"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 48
        }

        Rectangle {
            width: 94
            height: 94
            Layout.preferredWidth: 94
            Layout.preferredHeight: 94
            radius: 47
            color: "#2A60B1"
            border.color: "white"
            border.width: 1
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 24
            Label {
                id: iconLabel
                objectName: "icon"
                textFormat: Text.PlainText
                anchors.centerIn: parent
                font.pixelSize: 20
                color: "white"
            }
        }

        Label {
            id: nameLabel
            objectName: "name"
            // The chat's and the companions' names and the links' states come from peers.
            textFormat: Text.PlainText
            font.pixelSize: 18
            color: "white"
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignHCenter
            Layout.maximumWidth: root.width - 32
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 24
        }

        Label {
            id: statusLabel
            objectName: "status"
            text: qsTr("Соединение установлено")
            font.pixelSize: 16
            color: "white"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 40
        }

        Label {
            id: timeLabel
            objectName: "time"
            text: "00:00:00"
            font.pixelSize: 16
            color: "white"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 4
        }

        Item {
            Layout.fillHeight: true
        }

        RowLayout {
            spacing: 32
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 118
            Layout.bottomMargin: 94

            Rectangle {
                id: hangupButton
                objectName: "hangup"
                width: 64
                height: 64
                Layout.preferredWidth: 64
                Layout.preferredHeight: 64
                radius: 32
                color: "#E53935"
                Image {
                    anchors.fill: parent
                    source: "qrc:/style/newStyle/pics/call/hangup.png"
                    fillMode: Image.PreserveAspectFit
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: controller.handleHangupButtonClick()
                }
            }

            Image {
                id: acceptButton
                objectName: "accept"
                visible: false
                width: 64
                height: 64
                Layout.preferredWidth: 64
                Layout.preferredHeight: 64
                source: "qrc:/style/newStyle/pics/call/call.png"
                fillMode: Image.PreserveAspectFit
                MouseArea {
                    anchors.fill: parent
                    onClicked: {
                        root.state = "accepted"
                        controller.handleAcceptButtonClick()
                    }
                }
            }

            Rectangle {
                id: micButton
                objectName: "microphone"
                width: 64
                height: 64
                Layout.preferredWidth: 64
                Layout.preferredHeight: 64
                radius: 32
                color: "transparent"
                border.color: "white"
                border.width: 1
                Image {
                    id: micImage
                    anchors.fill: parent
                    source: "qrc:/style/newStyle/pics/call/mic_on.png"
                    fillMode: Image.PreserveAspectFit
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: controller.handleMicButtonClick()
                }
            }
        }
    }

    Rectangle {
        id: companionPanel
        objectName: "companionPanel"
        anchors.bottom: parent.bottom
        width: parent.width
        height: 56
        radius: 12
        color: "white"

        // Squares off the lower corners: only the top ones are round.
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: parent.height / 2
            color: "white"
        }

        MouseArea {
            anchors.fill: parent
            onClicked: root.state = (root.state === "interlocutor_list") ? "" : "interlocutor_list"
        }

        ColumnLayout {
            anchors.fill: parent
            anchors.topMargin: 9
            spacing: 4

            Label {
                objectName: "companionTitle"
                text: qsTr("Информация об участниках")
                font.pixelSize: 14
                color: "#3761ab"
                Layout.alignment: Qt.AlignHCenter
            }

            Image {
                id: arrow
                source: "qrc:/style/newStyle/pics/call/arrow.png"
                Layout.alignment: Qt.AlignHCenter
            }

            ListView {
                id: companionList
                objectName: "companionList"
                visible: false
                clip: true
                // A list that fits takes no press, so that a click on it reaches the panel and
                // closes it; a longer one scrolls.
                interactive: contentHeight > height
                model: companions
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.topMargin: 10
                Layout.bottomMargin: 27
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                delegate: Item {
                    width: ListView.view.width
                    height: 53
                    Label {
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        text: model.name
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        color: "#3761AB"
                    }
                    Label {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: model.status
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        color: "#707070"
                    }
                }
            }
        }
    }

    states: [
        State {
            name: "incoming"
            PropertyChanges { target: micButton; visible: false }
            PropertyChanges { target: timeLabel; visible: false }
            PropertyChanges { target: companionPanel; visible: false }
            PropertyChanges { target: statusLabel; visible: false }
            PropertyChanges { target: acceptButton; visible: true; fillMode: Image.Stretch }
            PropertyChanges { target: titleLabel; text: qsTr("Входящий групповой звонок") }
        },
        State {
            name: "outcoming"
            PropertyChanges { target: micButton; visible: false }
            PropertyChanges { target: acceptButton; visible: false }
            PropertyChanges { target: timeLabel; visible: false }
            PropertyChanges { target: companionPanel; visible: false }
            PropertyChanges { target: statusLabel; visible: false }
            PropertyChanges { target: titleLabel; text: qsTr("Исходящий групповой звонок") }
        },
        State {
            name: "accepted"
            PropertyChanges { target: micButton; visible: false }
            PropertyChanges { target: acceptButton; visible: false }
            PropertyChanges { target: timeLabel; visible: false }
            PropertyChanges { target: companionPanel; visible: false }
            PropertyChanges { target: statusLabel; text: qsTr("Обмен данными") }
            PropertyChanges { target: titleLabel; text: qsTr("Входящий групповой звонок") }
        },
        State {
            name: "interlocutor_list"
            PropertyChanges { target: companionPanel; height: 349 }
            PropertyChanges { target: companionList; visible: true }
            PropertyChanges { target: arrow; rotation: 180 }
        }
    ]
}
