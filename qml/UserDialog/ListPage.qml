import QtQuick 2.12
import "./../Component"
import "./../Component/Delegate"
import "./../ItemDialog"

// A read-only list of the user's units or groups.
Page {
    id: page

    property alias model: list.model
    property string icon

    ListView {
        id: list
        anchors.fill: parent
        anchors.topMargin: 56
        anchors.margins: 32
        delegate: OneLineDelegate {
            width: list.width
            text: model.name
            icon: page.icon
        }
    }
}
