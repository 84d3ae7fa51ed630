import QtQuick 2.12
import "./../Component/Entity"

// The home icon and the path of the shown folder.
Item {
    id: path

    signal homeFolder

    function currentPath() {
        var folder = Director ? Director.nodeModel.currentFolder : null
        return folder ? folder.fullPath() : ""
    }

    Image {
        id: home
        objectName: "homeIcon"
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: height
        source: "qrc:/style/newStyle/pics/note/home_folder.png"
        MouseArea {
            objectName: "homeArea"
            anchors.fill: parent
            onClicked: path.homeFolder()
        }
    }

    RegularText {
        id: text
        objectName: "pathText"
        anchors.left: home.right
        anchors.leftMargin: 16
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        font.pixelSize: 14
        horizontalAlignment: Text.AlignLeft
        wrapMode: Text.WordWrap
        text: path.currentPath()
        Connections {
            target: Director ? Director.nodeModel : null
            function onCurrentFolderChanged() { text.text = path.currentPath() }
        }
    }
}
