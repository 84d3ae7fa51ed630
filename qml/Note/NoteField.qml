import QtQuick 2.12
import "./../Component"

// A single-line field of an entry page: a user edit marks the page changed; arrows and Return
// walk the fields.
InputField {
    id: field

    property Item page
    property Item previous
    property Item next

    width: parent ? parent.width : 280
    onTextEdited: page.changed = true
    Keys.onUpPressed: if (previous) previous.forceActiveFocus()
    Keys.onLeftPressed: if (previous) previous.forceActiveFocus()
    Keys.onDownPressed: if (next) next.forceActiveFocus()
    Keys.onRightPressed: if (next) next.forceActiveFocus()
    Keys.onReturnPressed: if (next) next.forceActiveFocus()
}
