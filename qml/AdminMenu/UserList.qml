import QtQuick 2.12
import "./../Component"
import "./../Component/Delegate"

// The organisation's users, filtered by the presenter's user proxy.
ListView {
    id: list

    property bool canErase: false
    signal select(var user)
    signal deleteItem(var user)

    function unSelect() {
        currentIndex = -1
    }

    model: Presenter.userProxyModel

    delegate: UserEraseDelegate {
        width: list.width
        isEditable: model.isEditable
        firstText: model.name
        secondText: model.login
        showLogin: model.showLogin
        isSelect: ListView.isCurrentItem
        canErase: list.canErase
        onClicked: {
            list.currentIndex = index
            list.select(model.user)
        }
        onDeleteItem: list.deleteItem(model.user)
    }
}
