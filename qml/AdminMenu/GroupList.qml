import QtQuick 2.12
import "./../Component"
import "./../Component/Delegate"

// The organisation's security groups, filtered by the presenter's group proxy.
ListView {
    id: list

    signal select(var group)
    signal deleteItem(var group)

    function unSelect() {
        currentIndex = -1
    }

    model: Presenter.groupProxyModel
    currentIndex: -1

    delegate: OneLineEraseDelegate {
        objectName: "groupRow"
        width: list.width
        text: model.name
        isEditable: model.isEditable
        isSelect: ListView.isCurrentItem
        icon: isSelect ? KorvainStyle.icon.group_white
                       : isEditable ? KorvainStyle.icon.group : KorvainStyle.icon.group_gray
        onClicked: {
            list.currentIndex = index
            list.select(model.group)
        }
        onDeleteItem: list.deleteItem(model.group)
    }
}
