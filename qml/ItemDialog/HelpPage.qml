import QtQuick 2.12
import "./../Component"

// The help page of a dialog; it shows the Director's messages too, so that a late answer to a
// closed dialog is still seen.
Page {
    id: help

    property alias okPopup: okPopup
    property alias errorPopup: errorPopup

    function showOk(message) {
        if (message !== undefined)
            okPopup.message = message
        okPopup.open()
    }

    function showError(message) {
        if (message !== undefined)
            errorPopup.message = message
        errorPopup.open()
    }

    Rectangle {
        anchors.fill: parent
        z: -1
        color: KorvainStyle.paperColor
    }

    OkPopup {
        id: okPopup
        objectName: "okPopup"
    }

    ErrorPopup {
        id: errorPopup
        objectName: "errorPopup"
    }

    Connections {
        target: Director
        function onOkMessage(message) {
            help.showOk(message)
        }
        function onErrorMessage(message) {
            help.showError(message)
        }
    }
}
