import QtQuick 2.12 as Quick
import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls

// A list on paper with a thin, always-shown scroll bar.
Quick.ListView {
    id: list

    currentIndex: -1
    boundsBehavior: Quick.Flickable.DragOverBounds
    clip: true

    Rectangle {
        parent: list
        z: -1
        anchors.fill: parent
        color: KorvainStyle.paperColor
    }

    Controls.ScrollBar.vertical: Controls.ScrollBar {
        policy: Controls.ScrollBar.AlwaysOn
        contentItem: Rectangle {
            implicitWidth: 6
            radius: width / 2
            color: "gray"
        }
        background: Item {}
    }
}
