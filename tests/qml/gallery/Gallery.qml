import QtQuick 2.12
import "qrc:/qml/Utils"
import "qrc:/qml/Component" as K
import "qrc:/qml/Component/Button" as KB
import "qrc:/qml/Component/Delegate" as KD
import "qrc:/qml/Component/Label" as KL
import "qrc:/qml/ItemDialog" as D
import "qrc:/qml/AdminMenu" as AM

// Every shared component once, for the screenshots; `popup` picks the pop-up shown over it.
MainItem {
    id: gallery
    width: 900
    height: 640

    property string popup: ""
    property alias errorPopup: errorPopup
    property alias okPopup: okPopup
    property alias dialog: dialog
    property alias inputField: inputField

    Rectangle { anchors.fill: parent; color: "#eef1f5" }

    QtObject {
        id: requiredName
        property string value: ""
        function canEmpty() { return false }
        function isEmpty(text) { return (text === undefined ? value : text).length === 0 }
        function isValid(text) { return true }
    }
    QtObject {
        id: filledName
        property string value: "Anna Petrova"
        function canEmpty() { return false }
        function isEmpty(text) { return (text === undefined ? value : text).length === 0 }
        function isValid(text) { return true }
    }
    QtObject {
        id: shortPassword
        property string value: "abc"
        function canEmpty() { return false }
        function isEmpty(text) { return (text === undefined ? value : text).length === 0 }
        function isLongEnough(text) { return text.length > 7 }
        function isOfGoodSymbols(text) { return true }
        function isValid(text) { return true }
    }

    Column {
        x: 16; y: 16
        spacing: 14
        width: 280

        KL.PageCaptionLabel { text: "Page caption" }
        KL.DialogCaptionLabel { text: "Dialog caption" }
        K.TextField {
            id: emptyField
            objectName: "emptyField"
            width: parent.width
            object: requiredName
            labelText: "Name"
            helpText: "First and last name"
            emptyText: "Required"
            Component.onCompleted: validate()
        }
        Item { width: 1; height: 8 }
        K.TextField {
            width: parent.width
            object: filledName
            labelText: "Name"
        }
        Item { width: 1; height: 8 }
        K.PasswordField {
            width: parent.width
            object: shortPassword
            labelText: "Password"
            notLongEnoughText: "At least 8 characters"
            Component.onCompleted: validate()
        }
        Item { width: 1; height: 8 }
        K.InputField {
            id: inputField
            labelText: "Title"
            helpText: "A short title"
            text: "Bank card"
        }
        K.InputArea {
            labelText: "Memo"
            text: "Line one\nLine two"
            useBackgroundColor: true
        }
        Row {
            spacing: 8
            D.ActionButton { text: "Save"; width: 90; height: 32 }
            KB.ContainedButton { text: "Contained"; mainColor: "#dde4f0"; height: 32 }
            KB.TextButton { text: "Text"; color: "#3761AB"; height: 32 }
        }
        Row {
            spacing: 8
            KB.BaseButton { text: "Disabled"; enabled: false; height: 32 }
            K.PageIndicator { count: 4; currentIndex: 1 }
        }
    }

    Column {
        x: 320; y: 16
        spacing: 6
        width: 280

        K.SearchField { width: parent.width }
        AM.ButtonControl {
            width: parent.width
            text: "Users"
            image_normal: K.KorvainStyle.icon.users
            image_select: K.KorvainStyle.icon.group_white
        }
        KD.OneLineDelegate { width: parent.width; text: "Sales"; icon: K.KorvainStyle.icon.folder }
        KD.OneLineDelegate { width: parent.width; text: "Archive"; icon: K.KorvainStyle.icon.folder_gray; isEditable: false }
        KD.OneLineCheckDelegate { width: parent.width; text: "Managers"; icon: K.KorvainStyle.icon.group; check: true }
        KD.OneLineEraseDelegate { width: parent.width; text: "Support"; icon: K.KorvainStyle.icon.folder_white; isSelect: true }
        KD.UserDelegate { width: parent.width; firstText: "Anna Petrova"; secondText: "anna"; showLogin: true }
        KD.UserEraseDelegate { width: parent.width; firstText: "Boris Ivanov"; secondText: "boris"; showLogin: true; isSelect: true }
        KD.UserCheckDelegate { width: parent.width; firstText: "Vera"; secondText: "vera"; showLogin: true; isEditable: false; check: true }
    }

    Column {
        x: 630; y: 16
        spacing: 12

        Row {
            spacing: 12
            K.UserAvatar { name: "Anna Maria Petrova" }
            K.UserAvatar { name: "boris"; isBig: true }
            K.UserAvatar { name: "" }
            K.KorvainImage { size: 36; source: K.KorvainStyle.icon.ou }
            K.KorvainImage { size: 36; source: K.KorvainStyle.icon.ou; enabled: false }
        }
        Row {
            spacing: 12
            K.SimpleCheckBox { checked: true }
            K.SimpleCheckBox { checked: false }
        }
        Row {
            spacing: 12
            K.CheckBox { text: "Admin"; checked: true }
            K.CheckBox { text: "Active"; checked: false }
            K.CheckBox { text: "Fixed"; checked: true; enabled: false }
        }
        K.CheckBox { text: "Beside"; isBottom: false; checked: true }
        K.ListView {
            width: 240
            height: 150
            model: 12
            delegate: KD.OneLineDelegate { width: 230; text: "Row " + (index + 1); icon: K.KorvainStyle.icon.group }
        }
    }

    D.ErrorPopup { id: errorPopup; duration: 0; message: "The server refused the change" }
    D.OkPopup { id: okPopup; duration: 0; message: "Saved" }
    D.BasePopup {
        id: dialog
        duration: 0
        title: "New unit"
        K.TextField {
            anchors.centerIn: parent
            object: filledName
            labelText: "Name"
        }
    }
}
