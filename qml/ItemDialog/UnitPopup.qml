import QtQuick 2.12
import "./../AdminMenu"
import "./../Component"
import "./../Component/Delegate"

// Picks a unit from the tree; the units of `excluded`'s own subtree are shown but not offered.
BasePopup {
    id: popup

    property var selectUnit: null
    property var excluded: null

    function openTree() {
        tree.open()
    }

    // True when `unit` is `top` or lies below it.
    function isInside(unit, top) {
        if (!top)
            return false
        for (var up = unit, steps = 0; up && steps < 1000; ++steps) {
            if (up === top)
                return true
            up = up.owner ? up.owner.object : null
        }
        return false
    }

    onAboutToShow: {
        selectUnit = null
        tree.unSelect()
    }

    UnitTree {
        id: tree
        objectName: "unitPopupTree"
        anchors.fill: parent
        anchors.margins: 8
        itemDelegate: OneLineDelegate {
            objectName: "unitPopupRow"
            property var unit: model ? model.unit : null
            readonly property bool offered: !popup.isInside(unit, popup.excluded)
            height: tree.rowHeight
            text: model ? model.name : ""
            isEditable: offered
            isSelect: styleData.selected
            icon: KorvainStyle.icon.folder
            onClicked: {
                if (!offered)
                    return
                tree.pick(styleData.index)
                popup.selectUnit = unit
            }
        }
    }
}
