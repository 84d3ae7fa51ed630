import QtQuick 2.12
import QtQuick.Controls 2.12

// An add-menu item: its icon centred in a slot on the left, the text after it.
MenuItem {
    id: item

    property string iconSource

    leftPadding: 48
    background: Rectangle { color: item.hovered ? "blue" : "transparent" }

    Item {
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 48
        Image {
            anchors.centerIn: parent
            width: 24
            height: 24
            source: item.iconSource
        }
    }
}
