import QtQuick 2.12
import "./../Component"
import "./../Component/Entity"
import "./../Utils"

// A full-width menu button above a list: icon and caption; stays selected after a click.
Rectangle {
    id: control

    property string image_normal
    property string image_select
    property string text
    signal click

    function unSelect() {
        state = "normal"
    }

    color: KorvainStyle.paperColor
    height: dp(48)

    Image {
        id: picture
        objectName: "controlIcon"
        anchors.left: parent.left
        anchors.leftMargin: dp(16)
        anchors.verticalCenter: parent.verticalCenter
        source: control.image_normal
    }

    BoldText {
        objectName: "controlCaption"
        anchors.left: picture.right
        anchors.leftMargin: dp(16)
        anchors.verticalCenter: parent.verticalCenter
        text: control.text
        font.pixelSize: KorvainStyle.controlButtonFontPixelSize
    }

    RippleMouseArea {
        id: mouse
        objectName: "controlMouseArea"
        anchors.fill: parent
        hoverEnabled: true
        color: KorvainStyle.primaryColor
        overlay: 0.32
        onEntered: {
            if (control.state === "normal")
                picture.source = control.image_select
        }
        onExited: {
            if (control.state === "normal")
                picture.source = control.image_normal
        }
        onClicked: {
            control.click()
            control.state = "select"
        }
    }

    state: "normal"
    states: [
        State { name: "normal" },
        State {
            name: "select"
            PropertyChanges { target: picture; source: control.image_normal }
        }
    ]
}
