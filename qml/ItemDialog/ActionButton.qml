import QtQuick 2.12
import "../Component"
import "../Component/Button"

// The filled button of dialogs and full-window screens.
ContainedButton {
    radius: 12
    mainColor: KorvainStyle.primaryColor
    textColor: KorvainStyle.primaryColorText
    font.pixelSize: sp(16)
    changeCase: false
}
