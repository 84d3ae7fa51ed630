import QtQuick 2.12
import "./../Component/Delegate"

// A vault row; a right click opens its rename and delete menu.
OneLineEraseDelegate {
    id: row

    onRightClicked: menu.popup()

    EditNodeMenu {
        id: menu
        objectName: "editMenu"
        onRenameItem: {
            row.state = "Edit"
        }
        onDeleteItem: row.deleteItem()
    }
}
