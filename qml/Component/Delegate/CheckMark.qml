import QtQuick 2.12
import "./../"

// The check box of the check delegates; clicking the row toggles it.
SimpleCheckBox {
    objectName: "rowCheck"
    anchors.right: parent.right
    anchors.rightMargin: dp(16)
    anchors.verticalCenter: parent.verticalCenter
}
