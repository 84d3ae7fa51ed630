import QtQuick 2.12
import "./../Component/Delegate"

// A vault row; a right click opens its rename and delete menu.
OneLineEraseDelegate {
    id: row

    // Made on the first right click: a menu per row would cost every row of a long folder.
    onRightClicked: {
        menu.active = true
        menu.item.popup()
    }

    Loader {
        id: menu
        active: false
        sourceComponent: EditNodeMenu {
            objectName: "editMenu"
            onRenameItem: {
                row.state = "Edit"
            }
            onDeleteItem: row.deleteItem()
        }
    }
}
