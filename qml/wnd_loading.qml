import QtQuick 2.12
import QtQuick.Controls 2.12
import QtQuick.Layouts 1.12
import "Utils"
import "Component" as KorvainComponent
import "ItemDialog" as Korvain

// The waiting screen. "loadingController" (Wnd_Loading) says whether the wait may be given up.
MainItem {
    id: root

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: "transparent"
        }

        ColumnLayout {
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
                // The page steps the pulse itself, at a pace below the frame rate.
                property bool playing: loadingController.pulsing
                opacity: loadingController.logoOpacity
                source: "qrc:/style/newStyle/pics/svg/loading2.svg"
                fillMode: Image.PreserveAspectFit
                sourceSize.height: 120
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredHeight: 120
            }

            Korvain.ActionButton {
                id: disconnectButton
                objectName: "disconnectButton"
                text: qsTr("Отключиться")
                font.pixelSize: 17
                mainColor: KorvainComponent.KorvainStyle.primaryColorText
                textColor: KorvainComponent.KorvainStyle.primaryColor
                visible: loadingController.needShowDisconnectButton
                Layout.preferredWidth: 150
                Layout.preferredHeight: 40
                Layout.alignment: Qt.AlignHCenter
                onClicked: loadingController.requestDisconnect()
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                color: "transparent"
            }

            Text {
                objectName: "versionText"
                text: Qt.application.version
                font.pixelSize: 12
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 20

                ToolTip.visible: versionArea.containsMouse
                ToolTip.delay: 1000
                ToolTip.text: versionArea.containsMouse ? loadingController.sessionShort() : ""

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
}
