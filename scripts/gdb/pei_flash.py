"""Firmware volumes, files, sections and dependency expressions read from bytes.

No gdb here: the gdb extension (pei.py) reads the flash image file or guest memory through a
reader `read(address, count) -> bytes`, and the host test runs the same code on a flash image.
Every walk stays inside the range its header gives and stops on a damaged length.
"""
import struct

SECTION_PE32, SECTION_TE, SECTION_PEI_DEPEX, SECTION_UI = 0x10, 0x12, 0x1B, 0x15
SECTION_FV_IMAGE, SECTION_GUID_DEFINED = 0x17, 0x02
TE_HEADER_SIZE = 40
FV_SIGNATURE = b"_FVH"
FFS_ATTRIB_LARGE_FILE = 0x01
FILE_TYPES = {0x01: "RAW", 0x02: "FREEFORM", 0x03: "SECURITY_CORE", 0x04: "PEI_CORE", 0x05: "DXE_CORE",
              0x06: "PEIM", 0x07: "DRIVER", 0x08: "COMBINED_PEIM_DRIVER", 0x09: "APPLICATION", 0x0A: "MM",
              0x0B: "FIRMWARE_VOLUME_IMAGE", 0xF0: "PAD"}
PEIM_TYPES = (0x04, 0x06, 0x08)


def u16(b, o):
    return struct.unpack_from("<H", b, o)[0]


def u32(b, o):
    return struct.unpack_from("<I", b, o)[0]


def guid_text(raw):
    a, b, c = struct.unpack_from("<IHH", raw)
    return "%08X-%04X-%04X-%s-%s" % (a, b, c, raw[8:10].hex().upper(), raw[10:16].hex().upper())


def guid_bytes(text):
    parts = text.split("-")
    return struct.pack("<IHH", int(parts[0], 16), int(parts[1], 16), int(parts[2], 16)) + bytes.fromhex(parts[3] + parts[4])


class FfsFile:
    def __init__(self, address, name, kind, size, header_size):
        self.address, self.name, self.kind, self.size, self.header_size = address, name, kind, size, header_size

    @property
    def type_name(self):
        return FILE_TYPES.get(self.kind, "type 0x%02X" % self.kind)


def volume_at(read, address, limit):
    """(header length, volume length, first file, end) of a volume header at address, or None."""
    try:
        head = read(address, 0x48)
    except Exception:
        return None
    if len(head) < 0x48 or head[40:44] != FV_SIGNATURE:
        return None
    length, header_length, ext = struct.unpack_from("<Q", head, 32)[0], u16(head, 48), u16(head, 52)
    if length < 0x48 or length > limit or header_length < 0x38 or header_length > length:
        return None
    first = address + header_length
    if ext:
        ext_size = u32(read(address + ext + 16, 4), 0)
        if ext + ext_size <= length:
            first = address + ext + ext_size
    return header_length, length, (first + 7) & ~7, address + length


def files(read, address, limit):
    """The files of the volume at address (an empty list when there is no volume)."""
    volume = volume_at(read, address, limit)
    if volume is None:
        return []
    _, _, at, end = volume
    out = []
    while at + 24 <= end:
        header = read(at, 32 if at + 32 <= end else 24)
        if header[:24] == b"\xff" * 24 or header[:24] == b"\0" * 24:
            break
        size, header_size = header[20] | header[21] << 8 | header[22] << 16, 24
        if header[19] & FFS_ATTRIB_LARGE_FILE and len(header) >= 32:
            size, header_size = u32(header, 24), 32
        if size < header_size or at + size > end:
            break
        out.append(FfsFile(at, header[:16], header[18], size, header_size))
        at = (at + size + 7) & ~7
    return out


def sections(read, f):
    """(type, data address, data length) of each section of the FFS file f, in order; the
    sections inside a GUID-defined one (a signature's wrapper) follow it."""
    return section_stream(read, f.address + f.header_size, f.address + f.size, 0)


def section_stream(read, at, end, depth):
    while at + 4 <= end:
        head = read(at, 8 if at + 8 <= end else 4)
        length, kind, header = head[0] | head[1] << 8 | head[2] << 16, head[3], 4
        if length == 0xFFFFFF and len(head) >= 8:
            length, header = u32(head, 4), 8
        if length < header or at + length > end:
            return
        yield kind, at + header, length - header
        if kind == SECTION_GUID_DEFINED and header == 4 and length >= 24 and depth < 4:
            offset = u16(read(at + 20, 2), 0)
            if 24 <= offset <= length:
                yield from section_stream(read, at + offset, at + length, depth + 1)
        at = (at + length + 3) & ~3


def ui_name(read, f):
    for kind, data, length in sections(read, f):
        if kind == SECTION_UI:
            return read(data, length).decode("utf-16-le", "replace").split("\0")[0]
    return None


def depex(read, f):
    for kind, data, length in sections(read, f):
        if kind == SECTION_PEI_DEPEX:
            return read(data, length)
    return None


def image_base(read, kind, address):
    """Where an image in a PE32 or TE section runs when it executes in place."""
    if kind == SECTION_TE:
        return address + TE_HEADER_SIZE - u16(read(address, 8), 6)
    pe = u32(read(address, 0x40), 0x3C)
    return u32(read(address + pe + 24 + 28, 4), 0)


def volumes(flash, base):
    """Addresses of the volumes found in the flash image bytes by their signature."""
    out, at = [], 0
    while True:
        hit = flash.find(FV_SIGNATURE, at)
        if hit < 0:
            return out
        start = hit - 40
        at = hit + 4
        if start < 0:
            continue
        read = lambda a, n: flash[a - base:a - base + n]
        v = volume_at(read, base + start, len(flash) - start)
        if v is not None:
            out.append(base + start)
            at = max(at, start + v[1])


def flash_images(flash):
    """(file, ui name, section kind, section address) of each image in a volume of the flash
    image bytes that runs in place (its base lies inside the flash), in address order."""
    base = (1 << 32) - len(flash)
    read = lambda a, n: flash[a - base:a - base + n]
    out = []
    for v in volumes(flash, base):
        for f in files(read, v, base + len(flash) - v):
            for kind, data, _ in sections(read, f):
                if kind in (SECTION_PE32, SECTION_TE) and image_base(read, kind, data) >= base:
                    out.append((f, ui_name(read, f), kind, data))
    return out


def peim_files(flash):
    """Every PEIM-like file of the flash image's volumes: (file, ui name)."""
    base = (1 << 32) - len(flash)
    read = lambda a, n: flash[a - base:a - base + n]
    return [(f, ui_name(read, f)) for v in volumes(flash, base)
            for f in files(read, v, base + len(flash) - v) if f.kind in PEIM_TYPES]


DEPEX_BEFORE, DEPEX_AFTER, DEPEX_PUSH, DEPEX_AND, DEPEX_OR, DEPEX_NOT = 0, 1, 2, 3, 4, 5
DEPEX_TRUE, DEPEX_FALSE, DEPEX_END, DEPEX_SOR = 6, 7, 8, 9


def depex_unmet(expression, installed):
    """(holds, unmet GUIDs in the order pushed, error) of a PEI dependency expression against
    the set of installed PPI GUIDs (16-byte strings)."""
    stack, unmet, at = [], [], 0
    while at < len(expression):
        op = expression[at]
        at += 1
        if op == DEPEX_PUSH:
            if at + 16 > len(expression):
                return False, unmet, "a PUSH runs past the end"
            guid = expression[at:at + 16]
            at += 16
            stack.append(guid in installed)
            if guid not in installed:
                unmet.append(guid)
        elif op in (DEPEX_AND, DEPEX_OR):
            if len(stack) < 2:
                return False, unmet, "too few operands"
            b, a = stack.pop(), stack.pop()
            stack.append(a and b if op == DEPEX_AND else a or b)
        elif op == DEPEX_NOT:
            if not stack:
                return False, unmet, "too few operands"
            stack.append(not stack.pop())
        elif op in (DEPEX_TRUE, DEPEX_FALSE):
            stack.append(op == DEPEX_TRUE)
        elif op == DEPEX_END:
            if len(stack) != 1:
                return False, unmet, "END with %d values" % len(stack)
            return stack[0], unmet, None
        elif op == DEPEX_SOR:
            continue
        else:
            return False, unmet, "opcode 0x%02X" % op
    return False, unmet, "no END"


def layout_named_guids(paths):
    """GUID (16 bytes) -> name of the [guids] tables of layout files (volumes, variables, ...)."""
    import re
    names, entry = {}, re.compile(r'^\s*(\w+)\s*=\s*"([0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12})"')
    for path in paths:
        try:
            lines = open(path, errors="replace").read().splitlines()
        except OSError:
            continue
        inside = False
        for line in lines:
            if line.startswith("["):
                inside = line.strip() == "[guids]"
                continue
            m = entry.match(line) if inside else None
            if m:
                names.setdefault(guid_bytes(m.group(2)), m.group(1))
    return names


def layout_guid_names(paths):
    """File GUID (16 bytes) -> the pe image's base name, from layout files' file tables."""
    import re
    names, table = {}, re.compile(r'^\s*name\s*=\s*"([0-9A-Fa-f-]{36})"\s*$')
    for path in paths:
        try:
            lines = open(path, errors="replace").read().splitlines()
        except OSError:
            continue
        guid = None
        for line in lines:
            m = table.match(line)
            if m:
                guid = guid_bytes(m.group(1))
                continue
            m = re.match(r'^\s*pe\s*=\s*".*?([^/"]+)\.efi"\s*$', line)
            if m and guid is not None:
                names[guid] = m.group(1)
                guid = None
            elif re.match(r"^\s*\[\[", line):
                guid = None
    return names
