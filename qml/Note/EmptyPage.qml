import QtQuick 2.12
import "./../ItemDialog"
import "./../Utils"

// No entry shown. What the vault reports meanwhile (an upload whose page has closed) is told here.
Item {
    objectName: "emptyPage"

    function showError(message) {
        errorPopup.message = message
        errorPopup.open()
    }

    // The pop-up reads sizes through this item.
    MainItem { id: korvainMainItem }
    ErrorPopup { id: errorPopup; objectName: "errorPopup" }
}
