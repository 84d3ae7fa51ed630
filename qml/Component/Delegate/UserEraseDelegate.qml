import QtQuick 2.12
import "./../"

// A person's row that can be erased while selected.
UserDelegate {
    id: row

    property bool canErase: true
    signal deleteItem

    EraseMark {
        row: row
        source: KorvainStyle.icon.erase
        onErase: row.deleteItem()
    }
}
