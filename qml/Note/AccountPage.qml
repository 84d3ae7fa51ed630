import QtQuick 2.12

// An account with its login and password.
BasePage {
    id: page

    title: isCreate ? qsTr("Новый аккаунт") : currentNode.name
    icon: currentNode.bigIcon

    function data2view() {
        name.text = currentNode.name; name.ensureVisible(0)
        login.text = currentNode.login; login.ensureVisible(0)
        password.text = currentNode.password; password.ensureVisible(0)
        email.text = currentNode.email; email.ensureVisible(0)
        uri.text = currentNode.uri; uri.ensureVisible(0)
        comment.text = currentNode.comment
        changed = false
    }
    function view2data() {
        currentNode.name = name.text
        currentNode.login = login.text
        currentNode.password = password.text
        currentNode.email = email.text
        currentNode.uri = uri.text
        currentNode.comment = comment.text
    }

    content: Column {
        width: parent.width
        NoteField { id: name; objectName: "nameField"; page: page; previous: comment; next: login
            labelText: qsTr("Название"); inputMethodHints: Qt.ImhPreferUppercase }
        NoteField { id: login; objectName: "loginField"; page: page; previous: name; next: password
            labelText: qsTr("Логин"); inputMethodHints: Qt.ImhNoAutoUppercase }
        NoteField { id: password; objectName: "passwordField"; page: page; previous: login; next: email
            labelText: qsTr("Пароль"); echoMode: TextInput.Password
            inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
            SecretEye { field: password } }
        NoteField { id: email; objectName: "emailField"; page: page; previous: password; next: uri
            labelText: qsTr("Email"); inputMethodHints: Qt.ImhEmailCharactersOnly }
        NoteField { id: uri; objectName: "uriField"; page: page; previous: email; next: comment
            labelText: qsTr("Адрес"); inputMethodHints: Qt.ImhUrlCharactersOnly }
        NoteArea { id: comment; objectName: "commentField"; page: page; labelText: qsTr("Комментарий") }
    }
}
