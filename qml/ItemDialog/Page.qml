import QtQuick 2.12
import "./../Utils"
import "./../Component/Label"

// A page of a dialog: a caption at the top; clear() empties what the page edits.
MainItem {
    id: page

    property bool isChange: false
    property alias caption: captionLabel

    function clear() {
    }

    PageCaptionLabel {
        id: captionLabel
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 16
    }
}
