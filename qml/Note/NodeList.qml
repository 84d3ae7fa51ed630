import QtQuick 2.12
import korvain 1.0
import "./../Component"
import "./../Component/Entity"
import "./../Component/Delegate"

// The rows of the shown folder under a ".." row that goes back.
ListView {
    id: list

    signal backFolder
    signal selectNode(Node node)
    signal askDelete(Node node)
    signal renameNode(Node node, string text)

    function unSelect() {
        currentIndex = -1
    }

    // The Director goes before the view when the section is torn down.
    model: Director ? Director.nodeModel : null

    header: OneLineDelegate {
        objectName: "backRow"
        width: list.width
        readonly property bool isRoot: Director ? Director.nodeModel.isRoot : true
        height: isRoot ? 0 : 64
        visible: !isRoot
        enabled: !isRoot
        isEditable: false
        text: ".."
        icon: "qrc:/style/newStyle/pics/note/folder_small.png"
        iconAnchors.leftMargin: 16
        onClicked: list.backFolder()
    }

    delegate: NodeDelegate {
        objectName: "nodeRow"
        width: list.width
        height: 64
        text: model.name
        icon: model.smallIcon
        iconAnchors.leftMargin: 16
        canErase: true
        isSelect: ListView.isCurrentItem
        onClicked: {
            list.currentIndex = index
            if (!model.isFolder)
                list.selectNode(model.node)
        }
        onDoubleClicked: {
            list.currentIndex = index
            list.selectNode(model.node)
        }
        onDeleteItem: list.askDelete(model.node)
        onRename: {
            state = "Normal"
            list.renameNode(model.node, text)
        }
    }
}
