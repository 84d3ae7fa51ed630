import QtQuick 2.9

// A square picture, e.g. "image://icons/" + a resource path; grey while disabled.
Image {
    id: image
    property int size: 36

    width: size
    height: size
    sourceSize.width: size
    sourceSize.height: size

    // The software renderer has no shaders: there the picture keeps its colours.
    layer.enabled: !enabled && GraphicsInfo.api !== GraphicsInfo.Software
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
