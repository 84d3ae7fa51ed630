import QtQuick 2.9

// A square picture, e.g. "image://icons/" + a resource path; grey while disabled.
Item {
    id: root
    property int size: 36
    property url source

    width: size
    height: size

    // The software renderer has no shaders: there the "icons" provider draws the grey picture.
    readonly property bool greyFromProvider: !enabled && GraphicsInfo.api === GraphicsInfo.Software

    Image {
        id: image
        objectName: "korvainImagePicture"
        anchors.fill: parent
        sourceSize.width: root.size
        sourceSize.height: root.size
        source: root.greyFromProvider
                ? "image://icons/grey/" + root.source.toString().replace(/^(image:\/\/icons\/|qrc:\/*)/, "")
                : root.source

        layer.enabled: !root.enabled && GraphicsInfo.api !== GraphicsInfo.Software
        layer.effect: ShaderEffect {
            fragmentShader: "
                uniform lowp sampler2D source;
                uniform lowp float qt_Opacity;
                varying highp vec2 qt_TexCoord0;
                void main() {
                    lowp vec4 p = texture2D(source, qt_TexCoord0);
                    lowp float grey = dot(p.rgb, vec3(0.344, 0.5, 0.156));
                    gl_FragColor = vec4(grey, grey, grey, p.a) * qt_Opacity;
                }"
        }
    }
}
