#!/bin/sh
# Converts opencv-data's frontal and profile face cascades again and checks
# that the result is the committed tools/subject/faces.cascade, byte for
# byte; exits 77 (skipped) where the package is not installed.
#   usage: subject_cascades.sh PYTHON3 TOOLS_SUBJECT_DIR SCRATCH_FILE
set -eu
cascades=/usr/share/opencv4/haarcascades
frontal=$cascades/haarcascade_frontalface_alt.xml
profile=$cascades/haarcascade_profileface.xml
if [ ! -f "$frontal" ] || [ ! -f "$profile" ]; then
    echo "opencv-data's face cascades are not installed: skipped"
    exit 77
fi
"$1" "$2/convert_cascades.py" "$3" "$frontal" "$profile"
cmp "$3" "$2/faces.cascade"
