import QtQuick 2.12
import "./../Component"
import "./../Component/Delegate"

// Picks security groups: `array` holds the checked rows' links.
ListView {
    id: list

    property var array: []

    function clear() {
        array.splice(0, array.length)
        var source = model
        model = null
        model = source
        currentIndex = -1
    }

    clip: true
    model: Presenter.groupVisibleProxyModel
    currentIndex: -1
    delegate: OneLineCheckDelegate {
        objectName: "addGroupRow"
        width: list.width
        text: model.name
        icon: KorvainStyle.icon.group
        onSelected: list.array.push(model.linkgroup)
        onUnselected: {
            var at = list.array.indexOf(model.linkgroup)
            if (at >= 0)
                list.array.splice(at, 1)
        }
    }
}
