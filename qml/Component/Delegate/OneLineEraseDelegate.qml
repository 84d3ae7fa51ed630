import QtQuick 2.12
import "./../"

// A one-line row that can be erased while selected.
OneLineDelegate {
    id: row

    property bool canErase: true
    signal deleteItem

    EraseMark {
        row: row
        source: KorvainStyle.icon.erase_white
        onErase: row.deleteItem()
    }
}
