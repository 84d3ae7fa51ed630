import QtQuick 2.12

// Shows a masked field's text while the mouse button is held on it.
Image {
    property Item field

    anchors.right: field.right
    anchors.verticalCenter: field.verticalCenter
    source: "qrc:/style/newStyle/pics/administration/invis.png"
    MouseArea {
        anchors.fill: parent
        onPressed: field.echoMode = TextInput.Normal
        onReleased: field.echoMode = TextInput.Password
        onCanceled: field.echoMode = TextInput.Password
    }
}
