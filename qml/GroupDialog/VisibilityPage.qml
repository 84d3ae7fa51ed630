import QtQuick 2.12
import "./../Component"
import "./../Component/Delegate"
import "./../ItemDialog"

// The groups this group can see: pick more, or drop the checked ones.
Page {
    id: page

    property var array: []
    property alias picker: picker

    caption.text: qsTr("Настройки видимости")

    function clearPicker() {
        pickerSearch.clearFilter()
        Presenter.groupVisibleProxyModel.filter = ""
    }

    function clear() {
        isChange = false
        array.splice(0, array.length)
        table.clearFilter()
        clearPicker()
    }

    EditableTable {
        id: table
        objectName: "visibilityTable"
        anchors.fill: parent
        anchors.margins: 32
        anchors.topMargin: 56
        model: Presenter.discoverableGroupProxyModel
        onChangedFilter: Presenter.discoverableGroupProxyModel.filter = filter
        delegate: OneLineCheckDelegate {
            objectName: "visibleRow"
            width: table.view.cellWidth
            text: model.name
            icon: KorvainStyle.icon.group
            onSelected: page.array.push(model.linkgroup)
            onUnselected: {
                var at = page.array.indexOf(model.linkgroup)
                if (at >= 0)
                    page.array.splice(at, 1)
            }
        }
        onAppend: {
            groups.clear()
            picker.startX = point.x
            picker.startY = point.y
            picker.open()
        }
        onRemove: {
            Presenter.discoverableGroupModel.removeGroups(page.array)
            page.array.splice(0, page.array.length)
            page.isChange = Presenter.discoverableGroupModel.hasChanges()
        }
    }

    BasePopup {
        id: picker
        objectName: "visibilityPicker"
        property alias list: groups
        title: qsTr("Группы видимости")
        onAccepted: {
            Presenter.discoverableGroupModel.appendGroups(groups.array)
            page.isChange = Presenter.discoverableGroupModel.hasChanges()
            page.clearPicker()
        }
        onRejected: page.clearPicker()

        SearchField {
            id: pickerSearch
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            onChangedFilter: Presenter.groupVisibleProxyModel.filter = filter
        }
        AddGroupList {
            id: groups
            objectName: "visibilityPickerList"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: pickerSearch.bottom
            anchors.bottom: parent.bottom
            anchors.margins: 8
        }
    }
}
