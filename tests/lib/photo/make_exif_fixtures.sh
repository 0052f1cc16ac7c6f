#!/bin/sh
# Writes the metadata fixtures of the photo tests with exiftool.
# Usage: make_exif_fixtures.sh BASE.jpg OUTDIR
# BASE.jpg is a small picture without metadata; OUTDIR receives
#   camera-mm.jpg, camera-ii.jpg  the stored EXIF and IPTC values, big- and
#                                 little-endian
#   apex-mm.jpg, apex-ii.jpg      shutter speed and aperture as APEX values only
#   unicode-mm.jpg, unicode-ii.jpg  a UNICODE user comment and an XMP packet
set -eu
base="$1"
out="$2"
mkdir -p "$out"

camera() {
  cp "$base" "$out/$1"
  exiftool -q -overwrite_original -ExifByteOrder="$2" \
    -EXIF:Make=Canon -EXIF:Model="PowerShot A80" \
    -EXIF:ModifyDate="2006:07:15 14:30:45" -EXIF:ExposureMode#=1 \
    -EXIF:ExposureProgram#=3 -EXIF:FNumber=2.8 -EXIF:ExposureTime=0.004 \
    -EXIF:FocalLength=5.8 -EXIF:Flash#=25 -EXIF:WhiteBalance#=1 \
    -EXIF:Contrast#=2 -EXIF:SubjectDistanceRange#=2 \
    -EXIF:ExifImageHeight=1536 -EXIF:ExifImageWidth=2048 \
    -EXIF:Orientation#=6 -EXIF:SceneCaptureType#=3 \
    -EXIF:UserComment="Holiday at the lake" \
    -IPTC:ObjectName="Lake 12" -IPTC:SpecialInstructions="Do not crop" \
    -IPTC:Headline="Summer" -IPTC:Caption-Abstract="Boats on the lake, été" \
    -IPTC:Writer-Editor="Anna" \
    "$out/$1"
}

apex() {
  cp "$base" "$out/$1"
  exiftool -q -overwrite_original -ExifByteOrder="$2" \
    -EXIF:ShutterSpeedValue=0.00390625 -EXIF:ApertureValue=2.8 "$out/$1"
}

camera camera-mm.jpg MM
camera camera-ii.jpg II
apex apex-mm.jpg MM
apex apex-ii.jpg II

# A user comment beyond Latin-1 is written with the character code UNICODE;
# the tests move the XMP segment before the EXIF one.
unicode() {
  cp "$base" "$out/$1"
  exiftool -q -overwrite_original -ExifByteOrder="$2" \
    -EXIF:Make=Canon -EXIF:UserComment="Lac – 5 € 湖" -XMP:Title="Lake" "$out/$1"
}

unicode unicode-mm.jpg MM
unicode unicode-ii.jpg II
