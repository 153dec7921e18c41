#!/usr/bin/python3
"""The layers of src/README.md's drawing, held against the code's includes.

    check_layers.py SOURCE_DIR

The drawing is read from src/README.md itself: its rows, top first, each
naming one or more folders. A file in a folder may include its own folder's
headers and those of folders in rows below its own, nothing beside or above
it. The public header (the types every layer speaks in) and system headers
are open to all. Exits 1 naming each include that breaks the drawing.
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
PLACE = re.compile(r'^(src/[a-z_]+/|src/\*|include/|tools/[a-z-]+)$')
OPEN_TO_ALL = {'ostrel_wifi_firmware_config.h'}


def rows_of(readme):
    """The drawing's rows, top first, as lists of places ("src/install/")."""
    text = open(readme, encoding='utf-8').read()
    start = text.index('Layers run one way')
    rows = []
    for line in text[start:].splitlines()[1:]:
        if not line.strip():
            if rows:
                break
            continue
        if line.strip() == '|':
            continue
        places = []
        for word in line.split():
            if not PLACE.match(word):
                break
            places.append(word)
        if not places:
            sys.exit('check_layers: cannot read the drawing\'s row: ' + line)
        rows.append(places)
    return rows


def place_of(path, levels):
    """The place of a file (relative to the source dir) in the drawing."""
    parts = path.split('/')
    if parts[0] == 'src' and len(parts) == 2:
        return 'src/*'
    if parts[0] == 'src':
        return 'src/' + parts[1] + '/'
    if parts[0] == 'tools':
        return 'tools/' + parts[1]
    return None


def target_of(include, includer_place):
    """The place an include names, or None where it is open to all."""
    if include in OPEN_TO_ALL or include.endswith('.pb.h'):
        return None
    head = include.split('/')[0]
    if '/' not in include:
        # A header beside the includer, or one at the top of src/.
        return includer_place if includer_place.startswith('tools/') else 'src/*'
    return 'src/' + head + '/'


def main():
    source = sys.argv[1]
    rows = rows_of(os.path.join(source, 'src', 'README.md'))
    levels = {place: index for index, row in enumerate(rows) for place in row}
    faults = []
    for top in ('src', 'tools'):
        for dirpath, _, names in os.walk(os.path.join(source, top)):
            for name in sorted(names):
                if not name.endswith(('.h', '.cc', '.c')):
                    continue
                full = os.path.join(dirpath, name)
                path = os.path.relpath(full, source)
                place = place_of(path, levels)
                if place not in levels:
                    faults.append(path + ': its folder is not in the drawing')
                    continue
                for include in INCLUDE.findall(open(full, encoding='utf-8').read()):
                    target = target_of(include, place)
                    if target is None or target == place:
                        continue
                    if target not in levels:
                        faults.append('%s includes %s: not in the drawing' % (path, include))
                    elif levels[target] <= levels[place]:
                        where = 'beside' if levels[target] == levels[place] else 'above'
                        faults.append('%s includes %s, %s it in the drawing' %
                                      (path, include, where))
    for fault in faults:
        print('check_layers: ' + fault)
    if faults:
        return 1
    print('check_layers: %d rows; every include of src/ and tools/ runs down them' % len(rows))
    return 0


if __name__ == '__main__':
    sys.exit(main())
