"""The HOB list decoded from its bytes, one line per HOB, as the DXE stand-in prints it.

No gdb here: pei.py reads the whole list in one memory read and hands the bytes over.
"""
import struct

from pei_flash import guid_text

MEMORY_TYPES = ["EfiReservedMemoryType", "EfiLoaderCode", "EfiLoaderData", "EfiBootServicesCode",
                "EfiBootServicesData", "EfiRuntimeServicesCode", "EfiRuntimeServicesData",
                "EfiConventionalMemory", "EfiUnusableMemory", "EfiACPIReclaimMemory", "EfiACPIMemoryNVS",
                "EfiMemoryMappedIO", "EfiMemoryMappedIOPortSpace", "EfiPalCode", "EfiPersistentMemory"]
BOOT_MODES = {0: "full configuration", 1: "minimal configuration", 2: "no configuration changes",
              5: "S4 resume", 0x11: "S3 resume", 0x12: "flash update", 0x20: "recovery"}
RESOURCE_TYPES = {0: "system memory", 1: "memory-mapped I/O", 2: "I/O ports", 3: "firmware device",
                  4: "memory-mapped I/O port", 5: "reserved memory", 6: "I/O reserved"}
RESOURCE_ATTRIBUTES = [(0x1, "present"), (0x2, "initialized"), (0x4, "tested"), (0x8, "single-bit ECC"),
                       (0x10, "multiple-bit ECC"), (0x20, "ECC reserved 1"), (0x40, "ECC reserved 2"),
                       (0x80, "read-protected"), (0x100, "write-protected"), (0x200, "execution-protected"),
                       (0x400, "uncacheable"), (0x800, "write-combining"), (0x1000, "write-through"),
                       (0x2000, "write-back"), (0x4000, "16-bit I/O"), (0x8000, "32-bit I/O"),
                       (0x10000, "64-bit I/O"), (0x20000, "uncached exported"),
                       (0x40000, "read-only protected"), (0x80000, "persistent")]
MODULE_HOB = "F8E21975-0899-4F58-A4BE-5525A9C6D77A"
STACK_HOB = "4ED4BF27-4092-42E9-807D-527B1D00C9BD"
# GUID HOBs the stand-in decodes, by the name their header gives the GUID.
GUID_HOBS = {"gEfiMemoryTypeInformationGuid": "memory-type table", "FLASH_LAYOUT_HOB_GUID": "flash layout",
             "gErrorStatusCodeHobGuid": "error status code", "RECOVERY_CAPSULE_HOB_GUID": "recovery capsule",
             "gShadowCallbackHobGuid": "shadow callback", "gPmStatusHobGuid": "PM status", "gCmosHobGuid": "CMOS"}


def span(base, length):
    return "0x%08X-0x%08X" % (base, base + length)


def attributes(value):
    names = [n for bit, n in RESOURCE_ATTRIBUTES if value & bit]
    rest = value & ~sum(bit for bit, _ in RESOURCE_ATTRIBUTES)
    if rest:
        names.append("0x%X" % rest)
    return "0x%08X (%s)" % (value, ", ".join(names) or "none")


def decode_guid_data(kind, data):
    if kind == "memory-type table":
        return " " + " ".join("%d:%d" % struct.unpack_from("<II", data, i) for i in range(0, len(data) - 7, 8))
    if kind == "flash layout":
        parts = []
        for i in range(0, len(data) - 23, 24):
            base, size, flags = struct.unpack_from("<Q", data, i)[0], struct.unpack_from("<I", data, i + 12)[0], \
                struct.unpack_from("<I", data, i + 20)[0]
            if size == 0:
                return " " + "; ".join(parts + ["end"])
            parts.append("0x%08X+0x%08X flags 0x%03X" % (base, size, flags))
        return " " + "; ".join(parts + ["(no end entry)"])
    if kind == "PM status" and len(data) >= 2:
        return " PM1 status 0x%04X" % struct.unpack_from("<H", data)[0]
    if kind == "CMOS" and len(data) >= 10:
        flags, checksum, first, last = struct.unpack_from("<IHHH", data)
        return " flags 0x%08X checksum 0x%04X registers 0x%02X-0x%02X" % (flags, checksum, first, last)
    if kind == "error status code" and len(data) >= 8:
        return " type 0x%08X value 0x%08X" % struct.unpack_from("<II", data)
    return ""


def describe(kind, hob, names, owner, address):
    """The text of one HOB (bytes of the whole HOB), without address and length."""
    n = len(hob)
    if kind == 1 and n >= 56:
        version, mode = struct.unpack_from("<II", hob, 8)
        top, bottom, free_top, free_bottom = struct.unpack_from("<QQQQ", hob, 16)
        return "hand-off: version 0x%04X, boot mode 0x%02X (%s), memory %s, free %s (%d bytes)" % (
            version, mode, BOOT_MODES.get(mode, "other"), span(bottom, top - bottom),
            span(free_bottom, free_top - free_bottom), max(free_top - free_bottom, 0))
    if kind == 2 and n >= 48:
        name = guid_text(hob[8:24])
        base, length, mtype = struct.unpack_from("<QQI", hob, 24)
        what = "module" if name == MODULE_HOB and n >= 72 else "stack" if name == STACK_HOB else "allocation"
        text = "%s %s %s" % (what, span(base, length), MEMORY_TYPES[mtype] if mtype < len(MEMORY_TYPES) else "unknown type")
        if what == "module":
            text += ", file %s, entry 0x%08X" % (names(hob[48:64]), struct.unpack_from("<Q", hob, 64)[0])
        return text
    if kind == 3 and n >= 48:
        rtype, attr = struct.unpack_from("<II", hob, 24)
        base, length = struct.unpack_from("<QQ", hob, 32)
        return "%s %s, attributes %s" % (RESOURCE_TYPES.get(rtype, "resource"), span(base, length), attributes(attr))
    if kind == 4 and n >= 24:
        name = names(hob[8:24])
        label = GUID_HOBS.get(name)
        data = hob[24:]
        if label is None:
            return "GUID HOB %s, %d bytes" % (name, len(data))
        return "%s, %d bytes:%s" % (label, len(data), decode_guid_data(label, data))
    if kind in (5, 9) and n >= 24:
        base, length = struct.unpack_from("<QQ", hob, 8)
        if kind == 5:
            return "firmware volume %s" % span(base, length)
        if n >= 56:
            return "firmware volume (FV2) %s, volume %s, file %s" % (span(base, length), names(hob[24:40]), names(hob[40:56]))
    if kind == 6 and n >= 10:
        return "CPU: %d memory address bits, %d I/O address bits" % (hob[8], hob[9])
    if kind == 7:
        who = owner(address, len(hob))
        return "memory pool, %d bytes%s" % (n - 8, ": " + who if who else "")
    if kind == 0xFFFE:
        return "unused"
    if kind == 0xFFFF:
        return "end of the HOB list"
    return "type 0x%04X" % kind + (" (too short)" if kind in (1, 2, 3, 4, 5, 6, 9) else "")


def hob_lines(data, start, names, owner=lambda address, length: None):
    """One line per HOB of the list whose bytes start at address start; a damaged length or a
    list without an end HOB ends the walk with a line saying so."""
    at, lines = 0, []
    while at + 8 <= len(data):
        kind, length = struct.unpack_from("<HH", data, at)
        if length < 8 or length % 8 or at + length > len(data):
            lines.append("  0x%08X damaged: a HOB length of %d ends the walk" % (start + at, length))
            return lines
        text = describe(kind, data[at:at + length], names, owner, start + at)
        lines.append("  0x%08X %s, length %d" % (start + at, text, length))
        if kind == 0xFFFF:
            return lines
        at += length
    lines.append("  the list runs past its end (0x%08X) without an end HOB" % (start + len(data)))
    return lines
