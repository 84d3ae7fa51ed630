import QtQuick 2.12
import "./../"
import "./../Entity"

// A row with an icon and a name that can be renamed in place (state "Edit").
BaseListDelegate {
    id: row

    property string text
    property alias icon: picture.source
    property alias iconAnchors: picture.anchors
    property bool isEditable: true

    signal rename(string text)

    height: 48 * 0.7

    Image {
        id: picture
        objectName: "rowIcon"
        anchors.left: parent.left
        anchors.leftMargin: 8 * 0.7
        anchors.verticalCenter: parent.verticalCenter
    }

    RegularText {
        id: name
        objectName: "rowName"
        anchors.left: picture.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: row.text
        font.pixelSize: 14
        color: row.isEditable ? "black" : "gray"
    }

    Loader {
        id: editor
        anchors.left: picture.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        active: row.state === "Edit"
        sourceComponent: InputField {
            objectName: "rowEditor"
            text: row.text
            maximumLength: 20
            Component.onCompleted: forceActiveFocus()
            Keys.onReturnPressed: row.rename(text)
            onActiveFocusChanged: {
                if (!activeFocus)
                    row.state = "Normal"
            }
        }
    }

    state: "Normal"
    states: [
        State { name: "Normal" },
        State {
            name: "Edit"
            PropertyChanges { target: name; visible: false }
            PropertyChanges { target: row.background; visible: false }
        }
    ]
}
