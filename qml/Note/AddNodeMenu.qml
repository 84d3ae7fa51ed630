import QtQuick 2.12
import QtQuick.Controls 2.12

// The kinds of entry that can be added to the shown folder.
Menu {
    id: menu

    signal addAccount
    signal addMemo
    signal addContact
    signal addBankCard
    signal addFile
    signal addFolder

    modal: true
    margins: 8
    // As wide as its widest entry: the menu's own width cuts longer names short.
    width: {
        var widest = implicitWidth
        for (var i = 0; i < count; ++i) {
            var entry = itemAt(i)
            if (entry)
                widest = Math.max(widest, entry.implicitWidth + leftPadding + rightPadding)
        }
        return widest
    }
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    AddNodeMenuDelegate {
        objectName: "addAccountItem"
        text: qsTr("Аккаунт")
        iconSource: "qrc:/style/newStyle/pics/note/account_small.png"
        onTriggered: menu.addAccount()
    }
    AddNodeMenuDelegate {
        objectName: "addMemoItem"
        text: qsTr("Заметка")
        iconSource: "qrc:/style/newStyle/pics/note/memo_small.png"
        onTriggered: menu.addMemo()
    }
    AddNodeMenuDelegate {
        objectName: "addContactItem"
        text: qsTr("Контакт")
        iconSource: "qrc:/style/newStyle/pics/note/contact_small.png"
        onTriggered: menu.addContact()
    }
    AddNodeMenuDelegate {
        objectName: "addBankCardItem"
        text: qsTr("Банковская карта")
        iconSource: "qrc:/style/newStyle/pics/note/bankcard_small.png"
        onTriggered: menu.addBankCard()
    }
    AddNodeMenuDelegate {
        objectName: "addFileItem"
        text: qsTr("Файл")
        iconSource: "qrc:/style/newStyle/pics/note/file_small.png"
        onTriggered: menu.addFile()
    }
    MenuSeparator {}
    AddNodeMenuDelegate {
        objectName: "addFolderItem"
        text: qsTr("Новая папка")
        iconSource: "qrc:/style/newStyle/pics/note/folder_small.png"
        onTriggered: menu.addFolder()
    }
}
