import QtQuick 2.12

// A memo: a name and a text.
BasePage {
    id: page

    title: isCreate ? qsTr("Новая заметка") : currentNode.name
    icon: currentNode.bigIcon

    function data2view() {
        name.text = currentNode.name; name.ensureVisible(0)
        text.text = currentNode.comment
        changed = false
    }
    function view2data() {
        currentNode.name = name.text
        currentNode.comment = text.text
    }

    content: Column {
        width: parent.width
        NoteField { id: name; objectName: "nameField"; page: page; previous: text; next: text
            labelText: qsTr("Название"); inputMethodHints: Qt.ImhPreferUppercase }
        NoteArea { id: text; objectName: "textField"; page: page; labelText: qsTr("Текст") }
    }
}
