import QtQuick 2.12

// The underline of an input field: a thin line and a bar that opens from the centre.
Item {
    id: indicator

    property color backgroundColor: "lightgray"
    property color primaryColor: KorvainStyle.primaryColor

    height: 2

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        height: 1
        color: indicator.backgroundColor
    }

    Rectangle {
        id: bar
        objectName: "indicatorBar"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.verticalCenter: parent.verticalCenter
        height: 2
        width: 0
        color: indicator.primaryColor
        Behavior on width { NumberAnimation { duration: 75 } }
    }

    state: "Close"
    states: [
        State {
            name: "Open"
            PropertyChanges { target: bar; width: indicator.width }
        },
        State {
            name: "Close"
            PropertyChanges { target: bar; width: 0 }
        }
    ]
}
