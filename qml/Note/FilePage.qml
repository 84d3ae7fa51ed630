import QtQuick 2.12
import QtQuick.Dialogs 1.3
import "./../Component/Button"
import "./../Component"

// An attachment: created from a local file, saved into a chosen directory.
BasePage {
    id: page

    // Set by the dialog only when exactly one file or directory was chosen.
    property url chosenUrl

    title: isCreate ? qsTr("Новый файл") : currentNode.name
    icon: currentNode.bigIcon
    focus: true

    function data2view() {
        name.text = currentNode.name; name.ensureVisible(0)
        changed = true
    }
    function view2data() {
        currentNode.name = name.text
    }
    function open() {
        if (isCreate)
            dialog.open()
    }
    function accept() {
        view2data()
        if (!isCreate) {
            change()
        } else if (String(chosenUrl) === "") {
            // Nothing to upload: the page stays and says so.
            showError(qsTr("Файл не выбран. Сначала выберите файл."))
        } else {
            // The pane closes the page and uploads the chosen file; the entry joins its folder
            // once it is stored.
            create()
        }
    }
    // The dialog's answer; tests hand it the URL directly.
    function chosen(url) {
        chosenUrl = url
        if (isCreate) {
            currentNode.create(url)
            changed = true
            data2view()
        } else {
            Director.saveFile(currentNode, url)
        }
    }

    FileDialog {
        id: dialog
        objectName: "fileDialog"
        folder: shortcuts.home
        selectExisting: true
        selectMultiple: !isCreate ? false : true
        selectFolder: !isCreate
        title: isCreate ? qsTr("Укажите файл") : qsTr("Место для сохранения")
        onAccepted: {
            if (fileUrls.length === 1)
                page.chosen(fileUrl)
        }
        onRejected: console.log("cancel")
    }

    content: Column {
        width: parent.width
        spacing: 16
        InputField { id: name; objectName: "nameField"; width: parent.width
            labelText: qsTr("Название"); inputMethodHints: Qt.ImhPreferUppercase
            onTextEdited: page.changed = true }
        ContainedButton {
            objectName: "saveFileButton"
            width: 200
            height: 36
            mainColor: KorvainStyle.primaryColor
            textColor: KorvainStyle.primaryColorText
            text: qsTr("Сохранить файл")
            visible: !isCreate
            enabled: !isCreate
            onClicked: dialog.open()
        }
    }
}
