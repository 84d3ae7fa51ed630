import QtQuick 2.12
import "./../Component"
import "./../Component/Delegate"

// Picks users: `array` holds the checked rows' links.
Rectangle {
    id: frame

    property var array: []
    property alias list: list

    function clear() {
        array.splice(0, array.length)
        var model = list.model
        list.model = null
        list.model = model
        list.currentIndex = -1
    }

    border.color: "black"
    border.width: 1

    ListView {
        id: list
        objectName: "addUserList"
        anchors.fill: parent
        anchors.margins: 1
        clip: true
        model: Presenter.userProxyModel
        currentIndex: -1
        delegate: UserCheckDelegate {
            objectName: "addUserRow"
            width: list.width
            height: 48
            firstText: model.login
            secondText: model.name
            onSelected: frame.array.push(model.linkuser)
            onUnselected: {
                var at = frame.array.indexOf(model.linkuser)
                if (at >= 0)
                    frame.array.splice(at, 1)
            }
        }
    }
}
