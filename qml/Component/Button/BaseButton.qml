import QtQuick 2.12
import "../../Utils"
import "../Entity"

// A labelled button: background and border, a tint while hovered, a ripple while pressed.
MainItem {
    id: button

    property string text
    property real radius: 0
    property bool dark: true
    property bool changeCase: true
    property color textColor: "black"
    property color mainColor: "blue"
    property alias font: label.font

    property alias __background: background
    property color __backgroundColor: mainColor
    property color __borderColor: textColor
    property color __interactiveColor: textColor

    signal clicked

    implicitHeight: 36
    implicitWidth: label.implicitWidth + 32

    Rectangle {
        id: background
        anchors.fill: parent
        radius: button.radius
        color: button.enabled ? button.__backgroundColor : "gray"
        border.width: 1
        border.color: button.__borderColor
    }

    Rectangle {
        id: tint
        anchors.fill: parent
        radius: button.radius
        color: button.__interactiveColor
        opacity: mouseArea.containsMouse ? overlayHover(button.dark) : overlayEnable(button.dark)
    }

    // The ripple stays inside the rounded shape.
    Rectangle {
        id: shape
        anchors.fill: parent
        radius: button.radius
        color: "transparent"
        clip: true

        RippleSurface {
            id: ripple
            anchors.fill: parent
            color: button.__interactiveColor
            overlay: overlayPressed(button.dark)
        }
    }

    BoldText {
        id: label
        anchors.centerIn: parent
        text: button.changeCase && Qt.platform.os !== "ios" && Qt.platform.os !== "osx"
              ? button.text.toUpperCase() : button.text
        color: button.textColor
        font.pixelSize: 16
    }

    MouseArea {
        id: mouseArea
        objectName: "buttonMouseArea"
        anchors.centerIn: parent
        width: Math.max(parent.width, 48)
        height: Math.max(parent.height, 48)
        hoverEnabled: true
        onPressed: ripple.tap(mouse.x - (width - shape.width) / 2,
                              mouse.y - (height - shape.height) / 2)
        onReleased: ripple.clear()
        onCanceled: ripple.clear()
        onClicked: button.clicked()
    }
}
