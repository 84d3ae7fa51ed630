import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import "./../Component"
import "./../Component/Entity"

// Shows and picks the owner unit; never offers `excluded` or a unit below it.
Item {
    id: field

    property var unit: null
    property var excluded: null
    property bool isChange: false
    property bool canErase: true
    property string label: qsTr("Родительский отдел:")
    property int labelSize: 10
    property int nameSize: 14
    property color color: KorvainStyle.primaryColor
    property alias popup: popup

    function clear() {
        unit = Director.rootUnit
    }

    height: 48

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.width: 1
        border.color: field.color
    }

    MouseArea {
        objectName: "ownerArea"
        anchors.fill: parent
        onClicked: {
            var at = field.mapToItem(popup.parent, mouse.x, mouse.y)
            popup.startX = at.x
            popup.startY = at.y
            popup.open()
            popup.openTree()
        }
    }

    Text {
        id: caption
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.top: parent.top
        anchors.topMargin: 4
        text: field.label
        font.pixelSize: field.labelSize
        color: field.color
    }

    TextEdit {
        objectName: "ownerPath"
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.right: erase.left
        anchors.top: caption.bottom
        anchors.topMargin: 2
        text: field.unit ? field.unit.path : ""
        font.pixelSize: field.nameSize
        readOnly: true
        selectByMouse: true
        clip: true
    }

    Item {
        id: erase
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: field.canErase ? height : 0
        visible: field.canErase
        Image {
            anchors.centerIn: parent
            source: KorvainStyle.icon.erase
        }
        MouseArea {
            objectName: "ownerErase"
            anchors.fill: parent
            onClicked: {
                field.isChange = true
                field.clear()
            }
        }
    }

    UnitPopup {
        id: popup
        objectName: "unitPopup"
        // Centred in the window: the field itself is too low to hold the tree.
        parent: Controls.Overlay.overlay
        title: qsTr("Отдел")
        excluded: field.excluded
        onAccepted: {
            if (selectUnit && selectUnit !== field.unit && !isInside(selectUnit, field.excluded)) {
                field.unit = selectUnit
                field.isChange = true
            }
        }
    }
}
