#!/usr/bin/env python3
"""What scripts/ardour-check reads from and writes into an Ardour 7 session file.

  open-editor SESSION      marks QXR's editor window open, so Ardour opens it at start
  values SESSION           QXR's values as Ardour saved them: "Name=value ..." on one line
  preset SESSION           the preset Ardour's preset box names, and whether values changed since
  host SESSION [INSTANT]   what Ardour's own key bindings change: markers, punch, auto-return, playhead
  same SESSION NAME=VALUE...  exit 0 when each named value is as given (to 1e-3, relative for large ones);
                           else prints the values that differ
"""
import sys
import xml.etree.ElementTree as ET


def qxr(root):
    for p in root.iter('Processor'):
        if p.get('type') == 'vst3' and p.get('name') == 'QXR':
            return p
    sys.exit('no QXR processor in the session')


def values(root):
    return [(c.get('name'), c.get('value')) for c in qxr(root).iter('Controllable') if c.get('name')]


def open_editor(path):
    tree = ET.parse(path)
    root = tree.getroot()
    route = next(r for r in root.iter('Route') if any(p is qxr(root) for p in r.iter('Processor')))
    extra = root.find('Extra')
    if extra is None:
        extra = ET.SubElement(root, 'Extra')
    ui = extra.find('UI')
    if ui is None:
        ui = ET.SubElement(extra, 'UI')
    name = 'P-%s-%s' % (route.get('id'), qxr(root).get('id'))
    for w in ui.findall('Window'):
        if w.get('name') == name:
            ui.remove(w)
    ET.SubElement(ui, 'Window', {'name': name, 'visible': '1', 'x-off': '40', 'y-off': '60', 'x-size': '-1',
                                 'y-size': '-1', 'custom-ui': '1'})
    tree.write(path, encoding='UTF-8', xml_declaration=True)


def host(root, instant):
    opts = {o.get('name'): o.get('value') for o in root.iter('Option')}
    marks = sum(1 for loc in root.iter('Location') if 'IsMark' in (loc.get('flags') or ''))
    out = 'markers=%d punch-in=%s punch-out=%s auto-return=%s' % (
        marks, opts.get('punch-in'), opts.get('punch-out'), opts.get('auto-return'))
    if instant:
        heads = [e.get('playhead') for e in ET.parse(instant).getroot().iter('Editor') if e.get('playhead')]
        out += ' playhead=%s' % (heads[0] if heads else '?')
    print(out)


def same(root, pairs):
    have = dict(values(root))
    wrong = []
    for pair in pairs:
        name, want = pair.split('=', 1)
        got = have.get(name)
        try:
            ok = got is not None and abs(float(got) - float(want)) <= 1e-3 * max(1.0, abs(float(want)))
        except ValueError:
            ok = False
        if not ok:
            wrong.append('%s=%s (wanted %s)' % (name, got, want))
    if wrong:
        print(' '.join(wrong))
        sys.exit(1)


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    command, path = sys.argv[1], sys.argv[2]
    if command == 'open-editor':
        open_editor(path)
        return
    root = ET.parse(path).getroot()
    if command == 'values':
        print(' '.join('%s=%s' % nv for nv in values(root)))
    elif command == 'preset':
        v3 = qxr(root).find('vst3')
        print('%s|%s' % (v3.get('last-preset-label', '') if v3 is not None else '',
                         v3.get('parameter-changed-since-last-preset', '') if v3 is not None else ''))
    elif command == 'host':
        host(root, sys.argv[3] if len(sys.argv) > 3 else None)
    elif command == 'same':
        same(root, sys.argv[3:])
    else:
        sys.exit(__doc__)


main()
