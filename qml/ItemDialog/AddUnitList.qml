import QtQuick 2.12
import "./../AdminMenu"
import "./../Component"
import "./../Component/Delegate"

// Picks units from the whole tree: `array` holds the checked rows' links.
UnitTree {
    id: tree

    property var array: []

    // Unchecks every row and opens the tree again.
    function clear() {
        array.splice(0, array.length)
        model = null
        model = Presenter.unitModel
        open()
    }

    model: Presenter.unitModel
    itemDelegate: OneLineCheckDelegate {
        objectName: "addUnitRow"
        height: tree.rowHeight
        text: model ? model.name : ""
        icon: KorvainStyle.icon.ou
        onSelected: tree.array.push(model.linkunit)
        onUnselected: {
            var at = tree.array.indexOf(model.linkunit)
            if (at >= 0)
                tree.array.splice(at, 1)
        }
    }
}
