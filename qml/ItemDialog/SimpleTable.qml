import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import "./../Component"
import "./../Component/Entity"
import "./../Utils"

// A captioned, filterable grid of two columns.
MainItem {
    id: table

    property alias caption: captionText.text
    property alias view: grid
    property alias model: grid.model
    property alias delegate: grid.delegate
    property alias cellHeight: grid.cellHeight
    property alias search: search
    signal changedFilter(string filter)

    // The box keeps its text; the page's model is unfiltered.
    function clearFilter() {
        changedFilter("")
    }

    BoldText {
        id: captionText
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        font.pixelSize: KorvainStyle.dialogList.titleFontPixelSize
        color: KorvainStyle.dialogList.titleFontColor
    }

    SearchField {
        id: search
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: captionText.bottom
        onChangedFilter: table.changedFilter(filter)
    }

    Rectangle {
        id: frame
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: search.bottom
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 48
        color: "#FBFCFE"
        border.color: KorvainStyle.dialogList.borderColor
        border.width: KorvainStyle.dialogList.borderWidth

        GridView {
            id: grid
            objectName: "tableGrid"
            anchors.fill: parent
            anchors.margins: frame.border.width
            clip: true
            cellWidth: width / 2
            cellHeight: dp(30)
            Controls.ScrollBar.vertical: Controls.ScrollBar {}
        }
    }
}
