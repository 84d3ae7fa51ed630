import QtQuick 2.12
import "./.."
import "./../Entity"

// The caption of a page.
BoldText {
    font.pixelSize: 18
    color: KorvainStyle.primaryColor
}
