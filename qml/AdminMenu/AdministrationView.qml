import QtQuick 2.12
import QtQuick.Controls 2.12 as Controls
import "./../Component"
import "./../Component/Button"
import "./../Utils"

// The full view: units, groups and users on three tabs.
MainItem {
    id: view

    signal addUnit
    signal addGroup
    signal addUser
    signal selectUnit(var unit)
    signal selectGroup(var group)
    signal selectUser(var user)
    signal selectRoot
    signal deleteUnit(var unit)
    signal deleteGroup(var group)
    signal deleteUser(var user)
    signal changeUnitPage
    signal changeGroupPage
    signal changeUserPage
    signal createInvite
    signal reloadAll

    readonly property var controls: [units, groups, users]

    Rectangle {
        anchors.fill: parent
        color: KorvainStyle.paperColor
    }

    TextButton {
        id: reload
        objectName: "reloadButton"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.margins: 4
        text: qsTr("обновить")
        onClicked: view.reloadAll()
    }

    Controls.TabBar {
        id: tabs
        objectName: "adminTabs"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: reload.bottom
        currentIndex: swipe.currentIndex
        Controls.TabButton {
            objectName: "unitsTab"
            text: qsTr("Отделы")
            hoverEnabled: false
        }
        Controls.TabButton {
            objectName: "groupsTab"
            text: qsTr("Группы")
            hoverEnabled: false
        }
        Controls.TabButton {
            objectName: "usersTab"
            text: qsTr("Пользователи")
            hoverEnabled: false
        }
        onCurrentIndexChanged: {
            swipe.currentIndex = currentIndex
            for (var i = 0; i < view.controls.length; ++i)
                view.controls[i].clearFilter()
        }
    }

    Controls.SwipeView {
        id: swipe
        objectName: "adminPages"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: tabs.bottom
        anchors.bottom: parent.bottom
        clip: true
        currentIndex: tabs.currentIndex

        UnitControl {
            id: units
            objectName: "unitControl"
            onSelectItem: view.selectUnit(unit)
            onAddItem: view.addUnit()
            onDeleteItem: view.deleteUnit(unit)
            onSelectRoot: view.selectRoot()
            Controls.SwipeView.onIsCurrentItemChanged: {
                if (Controls.SwipeView.isCurrentItem)
                    view.changeUnitPage()
            }
        }

        GroupControl {
            id: groups
            objectName: "groupControl"
            onSelectItem: view.selectGroup(group)
            onAddItem: view.addGroup()
            onDeleteItem: view.deleteGroup(group)
            Controls.SwipeView.onIsCurrentItemChanged: {
                if (Controls.SwipeView.isCurrentItem)
                    view.changeGroupPage()
            }
        }

        UserControl {
            id: users
            objectName: "userControl"
            onSelectItem: view.selectUser(user)
            onAddItem: view.addUser()
            onDeleteItem: view.deleteUser(user)
            onCreateInvite: {
                if (Director.invite.isResolve())
                    view.createInvite()
            }
            Controls.SwipeView.onIsCurrentItemChanged: {
                if (Controls.SwipeView.isCurrentItem)
                    view.changeUserPage()
            }
        }
    }

    Connections {
        target: Director
        function onEndResetData() {
            var current = view.controls[swipe.currentIndex]
            if (current)
                current.open()
        }
    }
}
