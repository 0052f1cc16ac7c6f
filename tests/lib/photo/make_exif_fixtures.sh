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

# Files whose date taken is not in DateTime (0x0132), as phones and editors
# write them:
#   taken-original.jpg   DateTimeOriginal only
#   taken-digitized.jpg  DateTimeDigitized only (little-endian)
#   taken-both.jpg       DateTimeOriginal and a different DateTimeDigitized
#   taken-zero.jpg       an empty DateTime ("0000:00:00 00:00:00") and DateTimeOriginal
cp "$base" "$out/taken-original.jpg"
exiftool -q -overwrite_original -ExifByteOrder=MM -EXIF:Make=Canon \
  -EXIF:DateTimeOriginal="2021:08:03 09:15:00" "$out/taken-original.jpg"
cp "$base" "$out/taken-digitized.jpg"
exiftool -q -overwrite_original -ExifByteOrder=II -EXIF:Make=Canon \
  -EXIF:CreateDate="2019:12:24 18:05:30" "$out/taken-digitized.jpg"
cp "$base" "$out/taken-both.jpg"
exiftool -q -overwrite_original -EXIF:DateTimeOriginal="2021:08:03 09:15:00" \
  -EXIF:CreateDate="2022:01:02 10:00:00" "$out/taken-both.jpg"
cp "$base" "$out/taken-zero.jpg"
exiftool -q -overwrite_original "-EXIF:ModifyDate#=0000:00:00 00:00:00" \
  -EXIF:DateTimeOriginal="2021:08:03 09:15:00" "$out/taken-zero.jpg"
