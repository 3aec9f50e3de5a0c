#!/usr/bin/env python3
"""Writes the seed files of settings_fuzz into fuzz/corpus/settings/.

The record is the settings file's 12264 bytes, little-endian, at the offsets
settings/ConfigRecord.h fixes. Seeds: the record of a first run, one with
presets saved and everything changed, a short and a long file, one a byte
short, and damaged ones (values out of range, length bytes past their
fields, a file cut inside a preset slot).
"""
import os
import struct

RECORD = 12264
SLOTS = 44          # first preset slot
SLOT = 1220         # bytes per slot
CL_BLACK, CL_TEAL, CL_RED, CL_YELLOW = 0x000000, 0x808000, 0x0000FF, 0x00FFFF
CL_FUCHSIA, CL_AQUA, CL_LIME, CL_NAVY = 0xFF00FF, 0xFFFF00, 0x00FF00, 0x800000


def short_string(size, text):
    """A length byte and `size` characters; unused ones are 0."""
    data = text.encode("latin-1")[:size]
    return bytes([len(data)]) + data + bytes(size - len(data))


def put(record, offset, fmt, *values):
    struct.pack_into("<" + fmt, record, offset, *values)


def look(record, base, colours, gradient_on, gradient_mode, curve_mode, upper_edge, record_layout):
    """The nine look fields at a record's or a slot's offsets."""
    back, ticks, low, mid, high = colours
    if record_layout:
        put(record, base + 16, "II", back, ticks)
        put(record, base + 28, "III", low, mid, high)
        put(record, base + 41, "B", gradient_on)
        put(record, base + 43, "B", gradient_mode)
        put(record, base + 12249, "B", curve_mode)
        put(record, base + 12252, "I", upper_edge)
    else:
        put(record, base + 1060, "IIIII", back, ticks, low, mid, high)
        put(record, base + 1080, "BBB", gradient_on, gradient_mode, curve_mode)
        put(record, base + 1084, "I", upper_edge)


def defaults():
    """The record of a first run."""
    record = bytearray(RECORD)
    put(record, 12, "I", CL_FUCHSIA)
    look(record, 0, (CL_BLACK, CL_TEAL, CL_YELLOW, CL_AQUA, CL_RED), 1, 0, 0, CL_AQUA, True)
    put(record, 24, "I", CL_AQUA)  # TrayColor
    put(record, 42, "B", 200)      # AlphaBlendValue
    for n in range(10):
        slot = SLOTS + n * SLOT
        record[slot:slot + 33] = short_string(32, "Preset #%d" % n)
    put(record, 12244, "hh", 464, 264)
    return record


def with_presets():
    """Saved presets with icons and names, a stamp, and every option changed."""
    record = defaults()
    record[0:11] = short_string(10, "v1.3.2 PR")
    put(record, 24, "I", CL_LIME)
    put(record, 40, "BBBB", 1, 1, 120, 2)
    for n, name in enumerate(["Night", "Gr\xfcn \xe9t\xe9", "A" * 32]):
        slot = SLOTS + n * SLOT
        record[slot:slot + 33] = short_string(32, name)
        for column in range(16):
            for row in range(16):
                colour = CL_BLACK if column in (0, 15) or row in (0, 15) else (column * 16 + row) * 0x010101
                put(record, slot + 36 + (column * 16 + row) * 4, "I", colour)
        look(record, slot, (CL_NAVY, CL_TEAL, CL_LIME, CL_YELLOW, CL_RED), 1, n, 2 - n, CL_AQUA, False)
    put(record, 12244, "hhBB", -40, 70, 3, 1)
    put(record, 12256, "IB", CL_NAVY, 1)
    return record


def damaged():
    """Bytes no save writes: modes, flags and alpha out of range, lengths past their fields."""
    record = defaults()
    record[0] = 255                       # VersionStamp length
    put(record, 40, "BBBB", 7, 5, 3, 200)  # X4SingleIcon, GradientOn, AlphaBlendValue, GradientMode
    put(record, 12248, "BB", 9, 255)       # WindowFormStyle, CurveMode
    put(record, 12260, "B", 77)            # DetailedTrayHint
    for n in range(10):
        slot = SLOTS + n * SLOT
        record[slot] = 33 + n * 20         # name lengths past the 32 characters
        put(record, slot + 1080, "BBB", 2 + n, 3 + n, 250 - n)
    return record


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "settings")
    os.makedirs(folder, exist_ok=True)
    seeds = {
        "default": defaults(),
        "presets": with_presets(),
        "short": defaults()[:57],
        "one-short": with_presets()[:RECORD - 1],
        "long": with_presets() + b"\xff" * 300,
        "damaged": damaged(),
        "cut-in-slot": damaged()[:SLOTS + 3 * SLOT + 1070],
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(bytes(data))


if __name__ == "__main__":
    main()
