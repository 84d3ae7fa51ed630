import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import "./../Component"
import "./../ItemDialog"

// Picks units and users to add to a group.
BasePopup {
    id: popup

    readonly property var unitArray: units.array
    readonly property var userArray: users.array
    property alias tabs: tabs

    function clear() {
        units.clear()
        users.clear()
    }

    function clearFilter() {
        search.clearFilter()
        Presenter.userProxyModel.filter = ""
    }

    height: 500

    Controls.TabBar {
        id: tabs
        objectName: "itemTabs"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        currentIndex: pages.currentIndex
        Controls.TabButton {
            objectName: "unitsPickTab"
            text: qsTr("Организации")
        }
        Controls.TabButton {
            objectName: "usersPickTab"
            text: qsTr("Пользователи")
        }
    }

    SearchField {
        id: search
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: tabs.bottom
        height: tabs.currentIndex === 1 ? dp(56) : 0
        visible: tabs.currentIndex === 1
        enabled: visible
        onChangedFilter: Presenter.userProxyModel.filter = filter
    }

    Controls.SwipeView {
        id: pages
        objectName: "itemPages"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: search.bottom
        anchors.bottom: parent.bottom
        anchors.margins: 8
        clip: true
        interactive: false
        currentIndex: tabs.currentIndex

        AddUnitList {
            id: units
            objectName: "itemUnitList"
        }
        AddUserList {
            id: users
            objectName: "itemUserList"
        }
    }

    // Sizes of the search box; a pop-up is no MainItem.
    function dp(value) {
        return value
    }
}
