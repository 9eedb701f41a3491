"""Reads a CAN database with canmatrix and decodes captured frames with it.

usage: dbc_crosscheck.py DBC FRAMES FRAME_COUNT SIGNAL_COUNT

FRAMES holds one captured data frame a line: the identifier in hexadecimal,
1 for a 29-bit identifier (else 0), the eight data bytes in hexadecimal, and
the four values the receiving program made of the frame's channels. Each
decoded signal must match its value within one raw step (the factor).
Exit 0 when everything holds; 1 with the reasons otherwise.
"""

import sys

import canmatrix
import canmatrix.formats


def main():
    dbc, frames_file, frame_count, signal_count = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    db = canmatrix.formats.loadp_flat(dbc)
    errors = []
    if len(db.frames) != frame_count:
        errors.append("%d frames, expected %d" % (len(db.frames), frame_count))
    ids = [(f.arbitration_id.id, f.arbitration_id.extended) for f in db.frames]
    if len(set(ids)) != len(ids):
        errors.append("duplicate frame identifiers: %s" % ids)
    for f in db.frames:
        names = [s.name for s in f.signals]
        if len(f.signals) != signal_count:
            errors.append("%s: %d signals, expected %d" % (f.name, len(f.signals), signal_count))
        if len(set(names)) != len(names):
            errors.append("%s: duplicate signal names %s" % (f.name, names))
    checked = 0
    with open(frames_file) as lines:
        for line in lines:
            fields = line.split()
            if not fields:
                continue
            ident, extended, data = int(fields[0], 16), fields[1] == "1", bytes.fromhex(fields[2])
            expected = [float(v) for v in fields[3:]]
            frame = db.frame_by_id(canmatrix.ArbitrationId(id=ident, extended=extended))
            if frame is None:
                errors.append("no frame for %X" % ident)
                continue
            decoded = frame.decode(bytearray(data))
            signals = sorted(frame.signals, key=lambda s: s.start_bit)
            for signal, value in zip(signals, expected):
                got = float(decoded[signal.name].phys_value)
                if abs(got - value) > float(signal.factor) * 1.0001:
                    errors.append("%X %s: %.9g decoded, %.9g delivered" % (ident, signal.name, got, value))
                checked += 1
    if checked == 0:
        errors.append("no frame decoded")
    for e in errors[:20]:
        print(e)
    print("%d values checked" % checked)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
