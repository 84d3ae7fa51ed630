import QtQuick 2.12
import "./../Component"
import "./../Utils"

// The administration section's simple view: the user list of the organisation.
MainItem {
    id: view

    signal addUser
    signal selectUser(var user)
    signal deleteUser(var user)
    signal createInvite

    Rectangle {
        anchors.fill: parent
        color: KorvainStyle.paperColor
    }

    UserControl {
        id: users
        objectName: "userControl"
        anchors.fill: parent
        onSelectItem: view.selectUser(user)
        onAddItem: view.addUser()
        onDeleteItem: view.deleteUser(user)
        onCreateInvite: {
            Director.invite.unit = Director.firstUnit
            if (Director.invite.isResolve())
                view.createInvite()
        }
    }
}
