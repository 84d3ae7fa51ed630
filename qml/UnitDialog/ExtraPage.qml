import QtQuick 2.12
import "./../Component"
import "./../Component/Delegate"
import "./../ItemDialog"

// The security groups the unit owns.
Page {
    id: page

    caption.text: qsTr("Дополнительно")

    function clear() {
        table.clearFilter()
    }

    SimpleTable {
        id: table
        objectName: "unitGroups"
        anchors.fill: parent
        anchors.margins: 32
        anchors.topMargin: 56
        caption: qsTr("группы OU:")
        model: Presenter.groupInUnitProxyModel
        onChangedFilter: Presenter.groupInUnitProxyModel.filter = filter
        delegate: OneLineDelegate {
            width: table.view.cellWidth
            text: model.name
            icon: KorvainStyle.icon.group
        }
    }
}
