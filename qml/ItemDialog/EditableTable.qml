import QtQuick 2.12

// A table with add and remove buttons; the points are in the table's parent.
SimpleTable {
    id: table

    signal append(var point)
    signal remove(var point)

    DialogButtonGroup {
        objectName: "tableButtons"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        width: dp(120)
        height: dp(48)
        onAppend: table.append(mapToItem(table.parent, mouse.x, mouse.y))
        onRemove: table.remove(mapToItem(table.parent, mouse.x, mouse.y))
    }
}
