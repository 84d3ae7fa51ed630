import QtQuick 2.12
import "./../Component"
import "./../ItemDialog"

// The user's own fields: name, login, e-mail, password, the two boxes and the owner.
Page {
    id: page

    property alias nameField: nameField
    property alias loginField: loginField
    property alias emailField: emailField
    property alias passwordField: passwordField
    property alias enableBox: enableBox
    property alias adminBox: adminBox
    property alias ownerField: ownerField
    readonly property var fields: [nameField, loginField, emailField, passwordField, companyField,
                                   positionField, departmentField]
    signal invalid

    isChange: nameField.isChange || loginField.isChange || emailField.isChange
              || passwordField.isChange || companyField.isChange || positionField.isChange
              || departmentField.isChange || enableBox.isChange || adminBox.isChange
              || ownerField.isChange

    caption.text: isCreate ? qsTr("Создание пользователя") : qsTr("Редактирование пользователя")

    // Two columns of fields side by side, narrowed to the page when it is less than their full
    // width.
    readonly property real fieldWidth: Math.max(0, Math.min(280, (width - 32 * 3) / 2))

    function dataChanged() {
        for (var i = 0; i < fields.length; ++i)
            if (fields[i].isChange)
                return true
        return false
    }

    function clear() {
        for (var i = 0; i < fields.length; ++i)
            fields[i].isChange = false
        enableBox.isChange = false
        adminBox.isChange = false
        ownerField.isChange = false
        enableBox.checked = currentUser ? currentUser.isEnable : false
    }

    // Stores the fields into the user; false (and the error shown) when one is not valid.
    function changeData() {
        var i
        for (i = 0; i < fields.length; ++i)
            fields[i].validate()
        for (i = 0; i < fields.length; ++i) {
            var field = fields[i]
            if (!isCreate && !field.isChange)
                continue
            if (!field.isValid) {
                page.invalid()
                return false
            }
            if (field.isChange)
                field.save()
        }
        if (enableBox.isChange)
            currentUser.isEnable = enableBox.checked
        if (isSimple && adminBox.isChange)
            currentUser.isAdmin = adminBox.checked
        return true
    }

    UserAvatar {
        id: avatar
        anchors.left: parent.left
        anchors.leftMargin: 32
        anchors.top: parent.top
        anchors.topMargin: 56
        isBig: true
        name: currentUser ? currentUser.name.value : ""
        // No initials to show before the name is known.
        visible: name.trim().length > 0
    }

    Text {
        objectName: "lastOnline"
        anchors.left: avatar.right
        anchors.leftMargin: 16
        anchors.verticalCenter: avatar.verticalCenter
        // The server sends no time for someone who never logged in.
        visible: !isCreate && currentUser && currentUser.lastOnline.getTime() > 0
        text: currentUser ? qsTr("Последний вход: ")
                            + Qt.formatDate(currentUser.lastOnline, "dd.MM.yyyy") : ""
        font.pixelSize: 14
        color: KorvainStyle.fontColor
    }

    Column {
        id: left
        anchors.left: parent.left
        anchors.leftMargin: 32
        anchors.top: avatar.bottom
        anchors.topMargin: 24
        spacing: 32

        TextField {
            id: nameField
            objectName: "nameField"
            width: page.fieldWidth
            object: currentUser ? currentUser.name : undefined
            labelText: qsTr("Отображаемое имя")
            helpText: qsTr("Введите имя")
            errorText: qsTr("Недопустимая длина имени")
            emptyText: qsTr("Имя не может быть пустым")
            KeyNavigation.down: loginField
            KeyNavigation.right: passwordField
        }

        TextField {
            id: loginField
            objectName: "loginField"
            width: page.fieldWidth
            enabled: isCreate
            object: currentUser ? currentUser.login : undefined
            labelText: qsTr("Логин")
            helpText: qsTr("Введите логин")
            errorText: qsTr("Логин должен быть только латиницей")
            emptyText: qsTr("Логин не может быть пустым")
            KeyNavigation.down: emailField
            KeyNavigation.right: passwordField
        }

        TextField {
            id: emailField
            objectName: "emailField"
            width: page.fieldWidth
            object: currentUser ? currentUser.email : undefined
            labelText: qsTr("E-mail")
            helpText: qsTr("Введите email")
            errorText: qsTr("Несоотвествует email")
            emptyText: qsTr("Email не может быть пустым")
            KeyNavigation.down: nameField
            KeyNavigation.right: passwordField
        }
    }

    Column {
        id: right
        anchors.left: left.right
        anchors.leftMargin: 32
        anchors.top: left.top
        spacing: 32

        Item {
            width: page.fieldWidth
            height: passwordField.height

            PasswordField {
                id: passwordField
                objectName: "passwordField"
                anchors.fill: parent
                rightPadding: 48
                object: currentUser ? currentUser.password : undefined
                labelText: qsTr("Пароль")
                helpText: qsTr("Введите валидный пароль")
                notLongEnoughText: qsTr("Ошибка пароля, должно быть 8 символов")
                invalidCharactersText: qsTr("Недопустимые символы в пароле")
                emptyText: qsTr("Пароль не может быть пустым")
                echoMode: eye.pressed ? TextInput.Normal : TextInput.Password
                KeyNavigation.left: nameField
            }

            Image {
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                width: 24
                height: 20
                source: "qrc:/style/newStyle/pics/administration/invis.png"

                MouseArea {
                    id: eye
                    objectName: "passwordEye"
                    anchors.centerIn: parent
                    width: 48
                    height: 48
                }
            }
        }

        TextField {
            id: companyField
            visible: false
            enabled: false
            object: currentUser ? currentUser.company : undefined
            labelText: qsTr("Компания")
        }
        TextField {
            id: positionField
            visible: false
            enabled: false
            object: currentUser ? currentUser.position : undefined
            labelText: qsTr("Должность")
        }
        TextField {
            id: departmentField
            visible: false
            enabled: false
            object: currentUser ? currentUser.department : undefined
            labelText: qsTr("Отдел")
        }

        // The second box goes under the first when they do not fit side by side.
        Flow {
            width: page.fieldWidth
            spacing: 16

            CheckBox {
                id: enableBox
                objectName: "enableBox"
                isBottom: false
                width: 120
                text: qsTr("Активный")
                checked: currentUser ? currentUser.isEnable : false
                enabled: !(currentUser && currentUser.isCurrentUser())
                onClicked: isChange = true
            }

            CheckBox {
                id: adminBox
                objectName: "adminBox"
                isBottom: false
                width: 120
                text: qsTr("Админ")
                visible: isSimple
                checked: currentUser ? currentUser.isAdmin : false
                enabled: isSimple && !(currentUser && currentUser.isCurrentUser())
                onClicked: isChange = true
            }
        }
    }

    // The owner; the simple view always puts new users into the first unit.
    ParentUnitField {
        id: ownerField
        objectName: "userOwnerField"
        anchors.left: right.left
        anchors.top: right.bottom
        anchors.topMargin: 24
        width: page.fieldWidth
        unit: currentUser && currentUser.owner ? currentUser.owner.object : null
        visible: !isSimple
        enabled: !isSimple
    }
}
