import QtQuick 2.12

// A bank card.
BasePage {
    id: page

    title: isCreate ? qsTr("Новая карта") : currentNode.name
    icon: currentNode.bigIcon

    function data2view() {
        name.text = currentNode.name; name.ensureVisible(0)
        number.text = currentNode.number; number.ensureVisible(0)
        holderName.text = currentNode.holderName; holderName.ensureVisible(0)
        holderSurname.text = currentNode.holderSurname; holderSurname.ensureVisible(0)
        month.text = currentNode.month; month.ensureVisible(0)
        year.text = currentNode.year; year.ensureVisible(0)
        cvc.text = currentNode.cvc; cvc.ensureVisible(0)
        comment.text = currentNode.comment
        changed = false
    }
    function view2data() {
        currentNode.name = name.text
        currentNode.number = number.text
        currentNode.holderName = holderName.text
        currentNode.holderSurname = holderSurname.text
        currentNode.month = month.text
        currentNode.year = year.text
        currentNode.cvc = cvc.text
        currentNode.comment = comment.text
    }

    content: Column {
        width: parent.width
        NoteField { id: name; objectName: "nameField"; page: page; previous: comment; next: number
            labelText: qsTr("Название"); inputMethodHints: Qt.ImhPreferUppercase }
        NoteField { id: number; objectName: "numberField"; page: page; previous: name; next: holderName
            labelText: qsTr("Номер карты"); maximumLength: 19; inputMethodHints: Qt.ImhDigitsOnly }
        NoteField { id: holderName; objectName: "holderNameField"; page: page; previous: number
            next: holderSurname; labelText: qsTr("Имя держателя"); maximumLength: 128
            inputMethodHints: Qt.ImhUppercaseOnly }
        NoteField { id: holderSurname; objectName: "holderSurnameField"; page: page
            previous: holderName; next: month; labelText: qsTr("Фамилия держателя")
            maximumLength: 128; inputMethodHints: Qt.ImhUppercaseOnly }
        Row {
            width: parent.width
            spacing: 16
            NoteField { id: month; objectName: "monthField"; page: page; previous: holderSurname
                next: year; width: (parent.width - 32) / 4; labelText: qsTr("ММ"); maximumLength: 2
                inputMethodHints: Qt.ImhDigitsOnly }
            NoteField { id: year; objectName: "yearField"; page: page; previous: month; next: cvc
                width: (parent.width - 32) / 4; labelText: qsTr("ГГГГ"); maximumLength: 4
                inputMethodHints: Qt.ImhDigitsOnly }
            NoteField { id: cvc; objectName: "cvcField"; page: page; previous: year; next: comment
                width: (parent.width - 32) / 2; labelText: qsTr("CVV/CVC"); maximumLength: 3
                echoMode: TextInput.Password; inputMethodHints: Qt.ImhDigitsOnly
                SecretEye { field: cvc } }
        }
        NoteArea { id: comment; objectName: "commentField"; page: page; labelText: qsTr("Комментарий") }
    }
}
