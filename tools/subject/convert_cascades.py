#!/usr/bin/env python3
"""Writes the face finder's compact cascade file from the trained cascades of
OpenCV's data package (Debian: opencv-data), so that the finder reads small
integers and compares them without floating point.

usage: tools/subject/convert_cascades.py OUT FRONTAL.xml PROFILE.xml

The file, all numbers little-endian:
  "VFC1", u8 cascade count
  per cascade: u8 window width, u8 window height, u16 feature count,
               u16 stage count
    per feature: u8 rectangle count (2 or 3),
                 per rectangle: u8 x, y, width, height, i8 weight
    per stage:   u16 stump count, i32 stage threshold (x 2^16)
      per stump: u16 feature, i32 threshold (x 2^24),
                 i32 value below, i32 value at or above (x 2^16)
A stump's threshold is scaled by 2^24 and compared with the feature's sum
times 2^24 over the window's standard deviation times its area; the stage
values and thresholds by 2^16. Decimal to double is exact to the rounding
of the digits, and each product with a power of two is exact, so the same
package gives the same file on any machine.
"""
import struct
import sys
import xml.etree.ElementTree as ET

THRESHOLD_ONE = 1 << 24
VALUE_ONE = 1 << 16


def numbers(text):
    return text.split()


def fixed(text, one):
    return int(round(float(text) * one))


def cascade_bytes(path):
    cascade = ET.parse(path).getroot().find('cascade')
    if cascade.findtext('stageType').strip() != 'BOOST' or cascade.findtext('featureType').strip() != 'HAAR':
        sys.exit(f'{path}: not a boosted Haar cascade')
    width, height = int(cascade.findtext('width')), int(cascade.findtext('height'))
    features = cascade.find('features').findall('_')
    stages = cascade.find('stages').findall('_')
    out = bytearray(struct.pack('<BBHH', width, height, len(features), len(stages)))
    for feature in features:
        if feature.findtext('tilted', '0').strip() != '0':
            sys.exit(f'{path}: tilted features are not read')
        rects = feature.find('rects').findall('_')
        out += struct.pack('<B', len(rects))
        for rect in rects:
            x, y, w, h, weight = numbers(rect.text)
            if float(weight) != int(float(weight)):
                sys.exit(f'{path}: a weight that is not whole')
            out += struct.pack('<BBBBb', int(x), int(y), int(w), int(h), int(float(weight)))
    for stage in stages:
        stumps = stage.find('weakClassifiers').findall('_')
        out += struct.pack('<Hi', len(stumps), fixed(stage.findtext('stageThreshold'), VALUE_ONE))
        for stump in stumps:
            nodes = numbers(stump.findtext('internalNodes'))
            leaves = numbers(stump.findtext('leafValues'))
            if len(nodes) != 4 or len(leaves) != 2:
                sys.exit(f'{path}: only stumps (one split, two leaves) are read')
            out += struct.pack('<Hiii', int(nodes[2]), fixed(nodes[3], THRESHOLD_ONE), fixed(leaves[0], VALUE_ONE),
                               fixed(leaves[1], VALUE_ONE))
    return bytes(out)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    body = b'VFC1' + struct.pack('<B', len(sys.argv) - 2)
    for path in sys.argv[2:]:
        body += cascade_bytes(path)
    with open(sys.argv[1], 'wb') as out:
        out.write(body)


main()
