import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import QtQuick.Layouts 1.12
import "./../Component"
import "./../Component/Button"
import "./../Component/Entity"
import "./../ItemDialog"
import "./../Utils"

// The frame of an entry page: title, big icon, the fields, and Cancel / Create-Edit / Close.
Controls.Page {
    id: page

    property alias icon: bigIcon.source
    property alias content: fields.data
    property bool changed: false
    // Set by the pane when the last save of this entry was refused: the fields keep the input,
    // and pressing the main button sends it again.
    property bool saveFailed: false

    signal create
    signal change
    signal close
    signal cancel

    function data2view() {}
    function view2data() {}
    function open() {}
    function accept() {
        view2data()
        if (isCreate) {
            if (Director.canCreateNode(currentNode.name))
                create()
            else
                createWarning.open()
        } else {
            change()
        }
    }
    function showOk(message) {
        okPopup.message = message
        okPopup.open()
    }
    function showError(message) {
        errorPopup.message = message
        errorPopup.open()
    }

    focus: true
    Keys.onEscapePressed: page.close()

    // The pop-ups read sizes through this item.
    MainItem { id: korvainMainItem }

    header: BoldText {
        objectName: "pageTitle"
        height: 32
        text: page.title
        font.pixelSize: 20
        color: "black"
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
    }

    Image {
        id: bigIcon
        objectName: "pageIcon"
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        width: 48
        height: 48
    }

    RegularText {
        id: saveFailedText
        objectName: "saveFailedText"
        anchors.top: bigIcon.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: page.saveFailed ? 8 : 0
        height: page.saveFailed ? implicitHeight : 0
        visible: page.saveFailed
        text: qsTr("Запись не сохранена. Введённые данные остались на странице.")
        textFormat: Text.PlainText
        color: "red"
        font.pixelSize: 14
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        elide: Text.ElideNone
    }

    Flickable {
        id: flick
        anchors.top: saveFailedText.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        clip: true
        flickableDirection: Flickable.VerticalFlick
        contentHeight: fields.childrenRect.height
        Controls.ScrollBar.vertical: Controls.ScrollBar {
            policy: flick.contentHeight > flick.height ? Controls.ScrollBar.AlwaysOn : Controls.ScrollBar.AlwaysOff
        }
        Item {
            id: fields
            width: flick.width
        }
    }

    footer: RowLayout {
        height: 48
        Controls.Button {
            objectName: "cancelButton"
            flat: true
            text: qsTr("Отменить")
            visible: page.changed
            enabled: page.changed
            onClicked: {
                page.data2view()
                page.cancel()
            }
        }
        ContainedButton {
            objectName: "mainButton"
            Layout.preferredWidth: 120
            Layout.preferredHeight: 36
            mainColor: KorvainStyle.primaryColor
            textColor: KorvainStyle.primaryColorText
            text: isCreate ? qsTr("Создать") : qsTr("Изменить")
            visible: page.changed
            enabled: page.changed
            onClicked: page.accept()
        }
        Item { Layout.fillWidth: true }
        Controls.Button {
            objectName: "closeButton"
            flat: true
            text: qsTr("Закрыть")
            onClicked: page.close()
        }
    }

    BasePopup {
        id: createWarning
        objectName: "createWarning"
        width: page.width - 32
        height: 160
        buttonMargin: 8
        title: qsTr("Проблема")
        acceptButtonName: qsTr("Ok")
        rejectButtonName: qsTr("Отмена")
        RegularText {
            anchors.top: parent.top
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Невозможно создать объект")
        }
    }

    OkPopup { id: okPopup; objectName: "okPopup" }
    ErrorPopup { id: errorPopup; objectName: "errorPopup" }

    Connections {
        target: Director
        function onOkMessage(message) { page.showOk(message) }
        function onErrorMessage(message) { page.showError(message) }
    }
}
