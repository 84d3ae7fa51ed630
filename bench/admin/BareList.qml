import QtQuick 2.12

// The least a list of names costs: a ListView with a text delegate.
ListView {
    model: bareModel
    delegate: Text {
        width: ListView.view.width
        height: 48
        text: display
        font.pixelSize: 14
        verticalAlignment: Text.AlignVCenter
    }
}
