import QtQuick 2.12
import "./Entity"

// A filter box: changedFilter(text) on every edit by the user.
Rectangle {
    id: search

    signal changedFilter(string filter)
    property alias text: input.text

    // Empties the box without telling: a page that wants its model unfiltered says so itself.
    function clearFilter() {
        input.text = ""
    }

    height: dp(56)
    color: KorvainStyle.paperColor

    Rectangle {
        id: area
        anchors.fill: parent
        anchors.leftMargin: dp(12)
        anchors.rightMargin: dp(12)
        anchors.topMargin: dp(12)
        anchors.bottomMargin: dp(20)
        radius: dp(3)
        color: "#F5F5F5"

        Image {
            anchors.left: parent.left
            anchors.leftMargin: dp(16) - area.anchors.leftMargin
            anchors.verticalCenter: parent.verticalCenter
            source: "qrc:/style/newStyle/pics/administration/search.png"
        }

        TextInput {
            id: input
            objectName: "searchInput"
            anchors.left: parent.left
            anchors.leftMargin: dp(28)
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            font.pixelSize: KorvainStyle.searchFontPixelSize
            color: KorvainStyle.searchFontColor
            clip: true
            selectByMouse: true
            onTextEdited: search.changedFilter(text)
        }
    }
}
