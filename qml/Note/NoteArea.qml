import QtQuick 2.12
import "./../Component"

// A multi-line field of an entry page: any key marks the page changed.
InputArea {
    property Item page

    width: parent ? parent.width : 280
    Keys.onPressed: page.changed = true
}
