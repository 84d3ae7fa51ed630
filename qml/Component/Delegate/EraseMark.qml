import QtQuick 2.12
import "./../"

// The erase icon of the erase delegates, shown on the selected row only.
Item {
    id: mark

    property Item row
    property string source
    signal erase

    anchors.right: parent.right
    anchors.top: parent.top
    anchors.bottom: parent.bottom
    width: height
    visible: row.isSelect && row.canErase

    Image {
        objectName: "eraseIcon"
        anchors.centerIn: parent
        source: mark.source
    }
    MouseArea {
        objectName: "eraseArea"
        anchors.fill: parent
        onClicked: mark.erase()
    }
}
