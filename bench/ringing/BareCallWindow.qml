import QtQuick 2.7
import QtQuick.Controls 2.0
import QtQuick.Layouts 1.3
import QtQml 2.3

// The baseline of the group call window: its imports, a round icon, three lines of text and
// three buttons, nothing behind them.
Rectangle {
    width: 400
    height: 600
    color: "#2b5278"

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 12

        Rectangle {
            Layout.alignment: Qt.AlignHCenter
            width: 96
            height: 96
            radius: 48
            color: "#5288c1"
            Text {
                anchors.centerIn: parent
                color: "white"
                font.pixelSize: 32
                text: "DC"
            }
        }
        Text { Layout.alignment: Qt.AlignHCenter; color: "white"; text: "Demo chat" }
        Text { Layout.alignment: Qt.AlignHCenter; color: "white"; text: "Incoming call" }
        Text { Layout.alignment: Qt.AlignHCenter; color: "white"; text: "00:00:00" }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Button { text: "Mic" }
            Button { text: "Decline" }
            Button { text: "Answer" }
        }
    }
}
