import QtQuick 2.12
import korvain 1.0
import "./../Component"
import "./../Utils"

// The notes list view: the shown folder with its path line and the add button.
MainItem {
    id: view

    signal addAccount
    signal addContact
    signal addBankCard
    signal addMemo
    signal addFile
    signal addFolder(string name)
    signal backFolder
    signal homeFolder
    signal selectNode(Node node)
    signal deleteNode(Node node)

    Rectangle {
        anchors.fill: parent
        color: KorvainStyle.paperColor
    }

    NodeControl {
        objectName: "nodeControl"
        anchors.fill: parent
        anchors.topMargin: 24
        onAddAccount: view.addAccount()
        onAddContact: view.addContact()
        onAddBankCard: view.addBankCard()
        onAddMemo: view.addMemo()
        onAddFile: view.addFile()
        onAddFolder: view.addFolder(name)
        onBackFolder: view.backFolder()
        onHomeFolder: view.homeFolder()
        onSelectNode: view.selectNode(node)
        onDeleteNode: view.deleteNode(node)
    }
}
