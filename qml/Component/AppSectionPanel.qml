import QtQuick 2.0
import QtQuick.Layouts 1.0
import QtQuick.Controls 2.2
import QtQuick.Window 2.2
import Korvain.App 1.0

// The section bar: one cell per section of the controller in the context property "sections".
Column {
    id: panel
    spacing: 0

    // Nothing is animated before the bar's first frame: the widths of its first layout and the
    // current section's icon size are drawn as they are, not grown from the view's default size.
    property bool drawn: false
    Connections {
        target: panel.drawn ? null : panel.Window.window
        function onAfterRendering() { panel.drawn = true }
    }

    Rectangle {
        width: panel.width
        height: 2
        border.width: 1
        border.color: "lightgray"
    }

    Item {
        width: panel.width
        height: 64

        Row {
            id: sectionRow
            anchors.fill: parent
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            spacing: 0

            // A delegate's context has a "row" of its own, hence the name above.
            Repeater {
                model: sections.list

                delegate: Item {
                    id: cell
                    objectName: "sectionCell"
                    readonly property var info: modelData

                    visible: info.visible
                    width: sections.visibleCount > 0 ? sectionRow.width / sections.visibleCount : 0
                    height: sectionRow.height
                    Behavior on width { enabled: panel.drawn; NumberAnimation { duration: 100 } }

                    // The icons stand in the upper part of the cell, the current section's
                    // title in the strip under them.
                    KorvainImage {
                        id: icon
                        objectName: "sectionIcon"
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.verticalCenter: parent.top
                        anchors.verticalCenterOffset: 22
                        source: info.icon
                        size: info.active ? 32 : 24
                        enabled: info.active || mouse.containsMouse
                        Behavior on size {
                            enabled: panel.drawn
                            NumberAnimation { easing.type: Easing.OutCubic }
                        }
                    }

                    // On the icon's upper right corner, and kept inside its own cell: in a narrow
                    // bar the cells are hardly wider than the icons, and a longer count grows
                    // to the left over its own icon rather than over the next one.
                    Rectangle {
                        objectName: "sectionBadge"
                        height: 18
                        width: Math.min(cell.width, Math.max(height, badgeText.implicitWidth + 8))
                        x: Math.max(0, Math.min(icon.x + icon.width - width / 2, cell.width - width))
                        y: Math.max(0, icon.y - height / 2)
                        color: "red"
                        visible: info.indicatorText !== ""

                        Text {
                            id: badgeText
                            objectName: "sectionBadgeText"
                            anchors.centerIn: parent
                            text: info.indicatorText
                            font.pixelSize: 12
                            color: "white"
                        }
                    }

                    // Centred under the icon, but a title wider than the cell is kept
                    // inside the bar.
                    Text {
                        objectName: "sectionTitle"
                        y: 42
                        x: Math.max(-cell.x, Math.min((cell.width - width) / 2,
                                                      sectionRow.width - cell.x - width))
                        text: info.title
                        font.bold: true
                        font.pixelSize: 13
                        color: "#3761ab"
                        visible: info.active
                    }

                    MouseArea {
                        id: mouse
                        anchors.fill: parent
                        anchors.margins: 4
                        hoverEnabled: true
                        onClicked: sections.current = info.id
                    }
                }
            }
        }
    }
}
