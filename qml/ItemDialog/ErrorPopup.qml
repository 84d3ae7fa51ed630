import QtQuick 2.12
import QtQuick.Controls 2.12
import "./../Utils"
import "./../Component/Label"

// An error that stays until the user closes it.
Popup {
    id: popup

    property string message
    property int duration: 225
    property real startX: parent ? parent.width / 2 : 0
    property real startY: parent ? parent.height / 2 : 0
    property real finishX: parent ? (parent.width - width) / 2 : 0
    property real finishY: parent ? (parent.height - height) / 2 : 0

    width: korvainMainItem.dp(400)
    height: korvainMainItem.dp(160)
    modal: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    x: finishX
    y: finishY

    PopupTransitions {
        id: growing
        popup: popup
    }
    enter: growing.enter
    exit: growing.exit

    MainItem {
        id: korvainMainItem
    }

    DialogCaptionLabel {
        objectName: "popupMessage"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: closeButton.top
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WordWrap
        color: "red"
        text: popup.message
    }

    ActionButton {
        id: closeButton
        objectName: "closeButton"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        text: qsTr("Закрыть")
        onClicked: popup.close()
    }
}
