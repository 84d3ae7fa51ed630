import QtQuick 2.12
import "./.."
import "./../Entity"

// The caption of a pop-up.
BoldText {
    font.pixelSize: 16
    color: KorvainStyle.primaryColor
}
