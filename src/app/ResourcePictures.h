#pragma once

// Pictures packed into the program (":/…png") are read by Qt's own PNG reader, which their name
// names. Left to itself, Qt asks every installed image plug-in whether it reads "png" before it
// falls back to that reader: on a desktop with many plug-ins (HEIF, AVIF, JPEG XL, RAW, OpenEXR)
// the first picture a style sheet or an icon reads loads them all and their libraries.
namespace ResourcePictures {

// Once per process, before the first picture is read; later calls do nothing.
void install();

} // namespace ResourcePictures
