import QtQuick 2.12
import "./../Component"

// The add and remove buttons under an editable table.
Item {
    id: group

    signal append(var mouse)
    signal remove(var mouse)

    // Anchored rather than in a Row: a Row places its children only at the next polish.
    Item {
        id: addButton
        anchors.right: parent.horizontalCenter
        width: 48
        height: group.height
        Image {
            objectName: "appendIcon"
            anchors.centerIn: parent
            source: "qrc:/style/newStyle/pics/administration/add_icon.png"
        }
        MouseArea {
            objectName: "appendArea"
            anchors.fill: parent
            onClicked: group.append(mouse)
        }
    }
    Item {
        anchors.left: parent.horizontalCenter
        width: 48
        height: group.height
        Image {
            objectName: "removeIcon"
            anchors.centerIn: parent
            source: KorvainStyle.icon.erase
        }
        MouseArea {
            objectName: "removeArea"
            anchors.fill: parent
            onClicked: group.remove(mouse)
        }
    }
}
