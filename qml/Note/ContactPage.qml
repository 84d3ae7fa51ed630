import QtQuick 2.12

// A contact card.
BasePage {
    id: page

    title: isCreate ? qsTr("Новый контакт") : currentNode.name
    icon: currentNode.bigIcon

    function data2view() {
        name.text = currentNode.name; name.ensureVisible(0)
        firstName.text = currentNode.firstName; firstName.ensureVisible(0)
        secondName.text = currentNode.secondName; secondName.ensureVisible(0)
        company.text = currentNode.companyName; company.ensureVisible(0)
        phone.text = currentNode.phoneNumber
        email.text = currentNode.email
        address.text = currentNode.address
        comment.text = currentNode.comment
        changed = false
    }
    function view2data() {
        currentNode.name = name.text
        currentNode.firstName = firstName.text
        currentNode.secondName = secondName.text
        currentNode.companyName = company.text
        currentNode.phoneNumber = phone.text
        currentNode.email = email.text
        currentNode.address = address.text
        currentNode.comment = comment.text
    }

    content: Column {
        width: parent.width
        NoteField { id: name; objectName: "nameField"; page: page; previous: comment; next: firstName
            labelText: qsTr("Название"); inputMethodHints: Qt.ImhPreferUppercase }
        Row {
            width: parent.width
            spacing: 16
            NoteField { id: firstName; objectName: "firstNameField"; page: page; previous: name
                next: secondName; width: (parent.width - 16) / 2
                labelText: qsTr("Имя"); inputMethodHints: Qt.ImhPreferUppercase }
            NoteField { id: secondName; objectName: "secondNameField"; page: page; previous: firstName
                next: company; width: (parent.width - 16) / 2
                labelText: qsTr("Фамилия"); inputMethodHints: Qt.ImhPreferUppercase }
        }
        NoteField { id: company; objectName: "companyField"; page: page; previous: secondName
            next: phone; labelText: qsTr("Компания"); inputMethodHints: Qt.ImhPreferUppercase }
        NoteArea { id: phone; objectName: "phoneField"; page: page; labelText: qsTr("Телефон") }
        NoteArea { id: email; objectName: "emailField"; page: page; labelText: qsTr("Email")
            inputMethodHints: Qt.ImhEmailCharactersOnly }
        NoteArea { id: address; objectName: "addressField"; page: page; labelText: qsTr("Адрес") }
        NoteArea { id: comment; objectName: "commentField"; page: page; labelText: qsTr("Комментарий") }
    }
}
