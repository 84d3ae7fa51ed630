import QtQuick 2.12

// The least a searched list of names costs: a text field that sets the proxy's filter at each
// change, above a ListView with a text delegate.
Item {
    TextInput {
        id: search
        objectName: "bareSearch"
        anchors.left: parent.left
        anchors.right: parent.right
        height: 48
        font.pixelSize: 14
        onTextChanged: bareModel.setFilterFixedString(text)
    }
    ListView {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: search.bottom
        anchors.bottom: parent.bottom
        clip: true
        model: bareModel
        delegate: Text {
            width: ListView.view.width
            height: 48
            text: display
            font.pixelSize: 14
            verticalAlignment: Text.AlignVCenter
        }
    }
}
