import QtQuick 2.12

Rectangle {
    color: "#2b5278"

    Text {
        anchors.centerIn: parent
        color: "white"
        text: "Hello"
    }
}
