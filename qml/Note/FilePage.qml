import QtQuick 2.12
import "./../Component/Button"
import "./../Component"

// An attachment: created from a local file, saved into a chosen directory. The pane asks for the
// file or the directory and hands the answer to chosen().
BasePage {
    id: page

    // The one file or directory the pane's question answered with.
    property url chosenUrl

    // Asks the pane for the file to attach (while creating) or the directory to save into.
    signal chooseFile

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
            chooseFile()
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

    content: Column {
        width: parent.width
        spacing: 16
        InputField { id: name; objectName: "nameField"; width: parent.width
            labelText: qsTr("Название"); inputMethodHints: Qt.ImhPreferUppercase
            onTextEdited: page.changed = true }
        // Always there while creating: the question that opened with the page may have been
        // dismissed.
        ContainedButton {
            objectName: "chooseFileButton"
            width: 200
            height: 36
            mainColor: KorvainStyle.primaryColor
            textColor: KorvainStyle.primaryColorText
            text: qsTr("Выбрать файл")
            visible: isCreate
            enabled: isCreate
            onClicked: page.chooseFile()
        }
        ContainedButton {
            objectName: "saveFileButton"
            width: 200
            height: 36
            mainColor: KorvainStyle.primaryColor
            textColor: KorvainStyle.primaryColorText
            text: qsTr("Сохранить файл")
            visible: !isCreate
            enabled: !isCreate
            onClicked: page.chooseFile()
        }
    }
}
