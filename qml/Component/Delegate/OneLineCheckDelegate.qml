import QtQuick 2.12

// A one-line row with a check box.
OneLineDelegate {
    id: row

    property alias check: box.checked
    signal selected
    signal unselected

    onClicked: box.toggle()

    CheckMark {
        id: box
        onCheckedChanged: checked ? row.selected() : row.unselected()
    }
}
