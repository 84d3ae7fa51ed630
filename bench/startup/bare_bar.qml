import QtQuick 2.12

// The section bar's bare stand-in: six entries with an icon and a title each.
Rectangle {
    color: "#f2f4f7"

    Row {
        anchors.centerIn: parent
        spacing: 8
        Repeater {
            model: ["Contacts", "Chats", "Admin", "Files", "Notes", "Settings"]
            Column {
                spacing: 2
                Rectangle {
                    width: 28
                    height: 28
                    radius: 6
                    color: "#3661ab"
                    anchors.horizontalCenter: parent.horizontalCenter
                }
                Text {
                    text: modelData
                    font.pixelSize: 10
                }
            }
        }
    }
}
