import QtQuick 2.12
import "./../Component"

// The centred texts of a help page, with a short rule after one of them.
Column {
    id: texts

    property var model: []
    property int ruleAfter: 0

    anchors.left: parent.left
    anchors.right: parent.right
    anchors.margins: 48
    anchors.top: parent.top
    anchors.topMargin: 64
    spacing: 16

    Repeater {
        model: texts.model
        delegate: Column {
            width: texts.width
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
                visible: index === texts.ruleAfter
                anchors.horizontalCenter: parent.horizontalCenter
                width: 96
                height: 1
                color: KorvainStyle.primaryColor
            }
        }
    }
}
