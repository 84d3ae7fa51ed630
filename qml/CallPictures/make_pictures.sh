#!/bin/sh
# Draws the white glyphs of the group call page (ImageMagick); run from this folder.
set -e
mic() {
    convert -size 64x64 xc:none -stroke white -strokewidth 3 -fill none \
        -draw "roundrectangle 26,14 38,38 6,6" \
        -draw "path 'M 20,32 Q 20,46 32,46 Q 44,46 44,32'" \
        -draw "line 32,46 32,52" -draw "line 25,52 39,52" "$@"
}
mic mic_on.png
mic -strokewidth 3 -draw "line 18,16 46,50" mic_off.png
convert -size 24x12 xc:none -stroke '#3761ab' -strokewidth 2.5 -fill none \
    -draw "polyline 3,9 12,3 21,9" arrow.png
