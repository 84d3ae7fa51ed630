import QtQuick 2.12

BaseButton {
    __borderColor: "transparent"
}
