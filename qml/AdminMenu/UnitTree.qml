import QtQuick 2.12
import QtQuick.Controls 1.4 as C1
import QtQuick.Controls.Styles 1.4 as S1
import QtQml.Models 2.2
import "./../Component"
import "./../Component/Delegate"
import "./../Utils"

// The organisation's unit tree with one selected row; pickers swap the row delegate.
C1.TreeView {
    id: tree

    property alias ism: selection
    property int rowHeight: 48 * 0.7
    readonly property DeviceInfo deviceInfo: DeviceInfo {}
    signal select(var unit)
    signal deleteItem(var unit)

    function dp(value) {
        return Math.round(value * deviceInfo.dpScale)
    }

    function unSelect() {
        selection.clearCurrentIndex()
        selection.clearSelection()
    }

    function open() {
        if (Presenter.unitCount > 10)
            expandTopLevel()
        else
            expandAll()
    }

    function expandTopLevel() {
        if (!model)
            return
        for (var row = 0; row < model.rowCount(); ++row)
            expand(model.index(row, 0))
    }

    function expandAll() {
        if (!model)
            return
        var pending = []
        for (var row = model.rowCount() - 1; row >= 0; --row)
            pending.push(model.index(row, 0))
        // Depth first: a row is expanded before the rows below it are reached.
        while (pending.length > 0) {
            var index = pending.pop()
            expand(index)
            for (var child = model.rowCount(index) - 1; child >= 0; --child)
                pending.push(model.index(child, 0, index))
        }
    }

    // Selects the row of `index` as a click would.
    function pick(index) {
        selection.setCurrentIndex(index, ItemSelectionModel.ClearAndSelect)
    }

    model: Presenter.unitProxyModel
    selectionMode: C1.SelectionMode.SingleSelection
    selection: ItemSelectionModel {
        id: selection
        model: tree.model
    }
    headerVisible: false
    frameVisible: false
    backgroundVisible: false
    alternatingRowColors: false
    horizontalScrollBarPolicy: Qt.ScrollBarAlwaysOff
    verticalScrollBarPolicy: Qt.ScrollBarAlwaysOff

    style: S1.TreeViewStyle {
        indentation: tree.rowHeight / 2
        transientScrollBars: true
        frame: Item {}
        rowDelegate: Item {
            height: tree.rowHeight
        }
        branchDelegate: Item {
            width: tree.rowHeight / 2
            height: tree.rowHeight
            Image {
                objectName: "branchIcon"
                anchors.centerIn: parent
                source: styleData.isExpanded
                        ? "qrc:/style/newStyle/pics/administration/opened_branch_icon.png"
                        : "qrc:/style/newStyle/pics/administration/closed_branch_icon.png"
            }
        }
    }

    C1.TableViewColumn {
        role: "unit"
        width: tree.width - tree.dp(16)
    }

    itemDelegate: OneLineEraseDelegate {
        objectName: "unitRow"
        property var unit: model ? model.unit : null
        height: tree.rowHeight
        text: model ? model.name : ""
        isEditable: model ? model.isEditable : false
        canErase: model ? model.isRemovable : false
        isSelect: styleData.selected
        icon: isSelect ? KorvainStyle.icon.folder_white
                       : isEditable ? KorvainStyle.icon.folder : KorvainStyle.icon.folder_gray
        onClicked: {
            tree.pick(styleData.index)
            tree.select(unit)
        }
        onDeleteItem: tree.deleteItem(unit)
    }
}
