import QtQuick 2.12
import QtQuick.Controls 2.12

// Rename and delete of one row.
Menu {
    id: menu

    signal renameItem
    signal deleteItem

    margins: 8
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    MenuItem {
        objectName: "renameItem"
        text: qsTr("Переименовать")
        background: Rectangle { color: parent.hovered ? "lightblue" : "transparent" }
        onTriggered: menu.renameItem()
    }
    MenuItem {
        objectName: "deleteItem"
        text: qsTr("Удалить")
        background: Rectangle { color: parent.hovered ? "lightblue" : "transparent" }
        onTriggered: menu.deleteItem()
    }
}
