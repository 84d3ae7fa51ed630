import QtQuick 2.12
import QtQuick.Controls 2.12
import "./../Utils"
import "./../Component/Label"

// A short confirmation that closes by itself.
Popup {
    id: popup

    property string message
    property int duration: 225
    property real startX: parent ? parent.width / 2 : 0
    property real startY: parent ? parent.height / 2 : 0
    property real finishX: parent ? (parent.width - width) / 2 : 0
    property real finishY: parent ? (parent.height - height) / 2 : 0
    // Tests drive the closing through the timer itself.
    property alias closeTimer: closeTimer

    width: korvainMainItem.dp(400)
    height: korvainMainItem.dp(120)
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

    onOpened: closeTimer.start()
    onAboutToHide: closeTimer.stop()

    Timer {
        id: closeTimer
        interval: 400
        onTriggered: popup.close()
    }

    MainItem {
        id: korvainMainItem
    }

    DialogCaptionLabel {
        objectName: "popupMessage"
        anchors.fill: parent
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WordWrap
        text: popup.message
    }
}
