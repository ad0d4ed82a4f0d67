"""gdb extension for this firmware, loaded by scripts/debug-qemu.

Symbols go where the code really runs: SEC and every image that executes in place are found
in the flash image at start-up; every image the core loads later (the core's own copy in
memory, post-memory PEIMs) is caught at the core's PublishLoadedImage, which every load goes
through, and gets its symbols at its load address. After the jump into long mode the
extension reconnects through the register relay (rsp_proxy.py), which then shows gdb a 64-bit
processor, and loads the DXE image.

Environment: PEI_FW_DIR (the images and debug/), PEI_FLASH (the flash image), PEI_FLASH_MAP
(its map from fwimage), PEI_GDB_PORT (the relay's port), PEI_ROOT (the source tree).

Commands: pei-break NAME (a PEIM's entry), pei-ppis, pei-hobs, pei-dispatch, pei-bootmode,
pei-images.
"""
import os
import re
import struct

import gdb
from gdb.FrameDecorator import FrameDecorator
from gdb.unwinder import Unwinder, register_unwinder

FW_DIR = os.environ.get("PEI_FW_DIR", "build/fw")
FLASH = os.environ.get("PEI_FLASH", "build/qemu/flash.img")
FLASH_MAP = os.environ.get("PEI_FLASH_MAP", "")
PORT = os.environ.get("PEI_GDB_PORT", "1234")
ROOT = os.environ.get("PEI_ROOT", ".")

SECTION_PE32, SECTION_TE, SECTION_UI = 0x10, 0x12, 0x15
TE_HEADER_SIZE = 40
loaded = {}  # (name, base) -> (symbol file, image size)


def u16(b, o):
    return struct.unpack_from("<H", b, o)[0]


def u32(b, o):
    return struct.unpack_from("<I", b, o)[0]


def pe_sections(path):
    """(name, RVA) of each section the image keeps, read from a PE file's own headers."""
    with open(path, "rb") as f:
        b = f.read(4096)
    pe = u32(b, 0x3C)
    count, optional = u16(b, pe + 6), u16(b, pe + 20)
    table = pe + 24 + optional
    out = []
    for i in range(count):
        entry = table + 40 * i
        name = b[entry:entry + 8].rstrip(b"\0").decode("latin-1")
        if not name.startswith("/") and not name.startswith(".debug") and name != ".reloc":
            out.append((name, u32(b, entry + 12)))
    return out


def image_size(path):
    with open(path, "rb") as f:
        b = f.read(512)
    return u32(b, u32(b, 0x3C) + 24 + 56)


def add_symbols(name, base):
    symbols = os.path.join(FW_DIR, "debug", name + ".efi")
    image = os.path.join(FW_DIR, name + ".efi")
    if (name, base) in loaded or not os.path.exists(symbols) or not os.path.exists(image):
        return False
    places = " ".join("-s %s 0x%x" % (s, base + rva) for s, rva in pe_sections(image))
    gdb.execute("add-symbol-file %s %s" % (symbols, places), to_string=True)
    loaded[(name, base)] = (symbols, image_size(image))
    print("pei: symbols of %s at 0x%08X" % (name, base))
    return True


def ffs_sections(read, file_address):
    """(type, data address, data) of each section of the FFS file at file_address."""
    header = read(file_address, 24)
    size = header[20] | header[21] << 8 | header[22] << 16
    at, end = file_address + 24, file_address + size
    while at + 4 <= end:
        head = read(at, 4)
        length = head[0] | head[1] << 8 | head[2] << 16
        if length < 4 or at + length > end:
            return
        yield head[3], at + 4, lambda a=at + 4, n=length - 4: read(a, n)
        at += (length + 3) & ~3


def ui_name(read, file_address):
    for kind, _, data in ffs_sections(read, file_address):
        if kind == SECTION_UI:
            return data().decode("utf-16-le").split("\0")[0]
    return None


def image_base(read, kind, address):
    """Where an image in a PE32 or TE section runs when it executes in place."""
    if kind == SECTION_TE:
        return address + TE_HEADER_SIZE - u16(read(address, 8), 6)
    header = read(address, 0x40)
    pe = u32(header, 0x3C)
    return u32(read(address + pe + 24 + 28, 4), 0)


def flash_reader():
    with open(FLASH, "rb") as f:
        flash = f.read()
    base = (1 << 32) - len(flash)
    return base, (lambda address, n: flash[address - base:address - base + n])


def load_in_place_images():
    if os.path.exists(os.path.join(FW_DIR, "debug", "sec.elf")):
        gdb.execute("add-symbol-file %s" % os.path.join(FW_DIR, "debug", "sec.elf"), to_string=True)
    if not FLASH_MAP or not os.path.exists(FLASH_MAP):
        return
    flash_base, read = flash_reader()
    for line in open(FLASH_MAP):
        m = re.match(r"\s+file (0x[0-9A-Fa-f]+) (\S+) (\S+)", line)
        if not m:
            continue
        address, label = int(m.group(1), 16), m.group(2)
        name = ui_name(read, address) or label
        for kind, data_address, _ in ffs_sections(read, address):
            if kind in (SECTION_PE32, SECTION_TE):
                base = image_base(read, kind, data_address)
                if base >= flash_base:
                    add_symbols(name, base)


def memory_reader():
    inferior = gdb.selected_inferior()
    return lambda address, n: bytes(inferior.read_memory(address, n))


class LoadHook(gdb.Breakpoint):
    """Every image load ends in PublishLoadedImage: give the new image its symbols."""

    def __init__(self):
        super().__init__("PublishLoadedImage", internal=True)
        self.silent = True

    def stop(self):
        frame = gdb.selected_frame()
        try:
            address = int(frame.read_var("ImageAddress"))
            handle = int(frame.read_var("FileHandle")) & 0xFFFFFFFF
            read = memory_reader()
            name = ui_name(read, handle)
            # A TE image's address is that of its header, which stands in for the stripped
            # ones: its sections lie where the full headers would have put them.
            if read(address, 2) == b"VZ":
                address = image_base(read, SECTION_TE, address)
        except (gdb.error, ValueError, UnicodeDecodeError):
            return False
        if name:
            add_symbols(name, address)
        return False


def function_start(pc):
    """Start of the real (not inlined) function around pc: from the DWARF blocks, else (code
    written in assembly) from the image's symbol table."""
    try:
        block = gdb.block_for_pc(pc)
    except RuntimeError:
        block = None
    outer = None
    while block is not None and not block.is_static and not block.is_global:
        if block.function is not None:
            outer = block
        block = block.superblock
    if outer is not None:
        return outer.start
    m = re.match(r"\S+ \+ (\d+) in section", gdb.execute("info symbol 0x%x" % pc, to_string=True))
    return pc - int(m.group(1)) if m else None


class FrameId:
    def __init__(self, sp, pc):
        self.sp, self.pc = sp, pc


def stack_ops(word, sp):
    return [(re.compile(r"^push"), word), (re.compile(r"^pop"), -word),
            (re.compile(r"^sub\s+\$(0x[0-9a-f]+),%" + sp + "$"), "+"),
            (re.compile(r"^add\s+\$(0x[0-9a-f]+),%" + sp + "$"), "-")]


# Per architecture: word size, pc, stack and frame registers, callee-saved registers.
FRAMES = {
    "i386": (4, "eip", "esp", "ebp", ("ebp", "ebx", "esi", "edi")),
    "i386:x86-64": (8, "rip", "rsp", "rbp", ("rbp", "rbx", "rsi", "rdi", "r12", "r13", "r14", "r15")),
}


class FramelessUnwinder(Unwinder):
    """Unwinds functions that keep no frame pointer, 32-bit and 64-bit.

    The images carry no unwind tables gdb reads, and gdb's prologue analysis takes a pushed
    call argument or a saved register of a frameless function for its return address.
    Counting the stack operations from the function's start up to the pc gives where the
    return address really lies. Functions that set up a frame pointer are left to gdb.
    """

    def __init__(self):
        super().__init__("pei-frameless")

    def __call__(self, pending):
        arch = pending.architecture()
        if arch.name() not in FRAMES:
            return None
        word, pc_reg, sp_reg, fp_reg, saved = FRAMES[arch.name()]
        if word == 8 and self.in_core(int(pending.read_register(pc_reg))):
            return self.long_mode_start(pending)
        pc, sp = int(pending.read_register(pc_reg)), int(pending.read_register(sp_reg))
        start = function_start(pc)
        if start is None or pc - start > 4096:
            return None
        depth, ops = 0, stack_ops(word, sp_reg)
        for insn in arch.disassemble(start, pc - 1) if pc > start else []:
            text = insn["asm"].strip()
            # Only a copy of the stack pointer into the frame register makes a frame; a push of
            # that register alone saves it like any other callee-saved register.
            if ("%%%s,%%%s" % (sp_reg, fp_reg)) in text:
                return None
            for pattern, change in ops:
                m = pattern.match(text)
                if m:
                    depth += change if isinstance(change, int) else int(m.group(1), 16) * (1 if change == "+" else -1)
        if depth < 0:
            return None
        try:
            raw = memory_reader()(sp + depth, word)
        except gdb.MemoryError:
            return None
        ret = int.from_bytes(raw, "little")
        code, data = pending.read_register(pc_reg).type, pending.read_register(sp_reg).type
        info = pending.create_unwind_info(FrameId(gdb.Value(sp + depth + word).cast(data), gdb.Value(start).cast(code)))
        info.add_saved_register(pc_reg, gdb.Value(ret).cast(code))
        info.add_saved_register(sp_reg, gdb.Value(sp + depth + word).cast(data))
        for reg in saved:
            info.add_saved_register(reg, pending.read_register(reg))
        return info

    @staticmethod
    def in_core(pc):
        return any(name == "PeiCore" and base <= pc < base + size for (name, base), (_, size) in loaded.items())

    @staticmethod
    def long_mode_start(pending):
        """In long mode, a frame in the core's 32-bit code is the switch into long mode: the
        outermost frame, since what lies below it are 32-bit frames. A caller at pc 0 ends
        gdb's walk."""
        pc, sp = int(pending.read_register("rip")), int(pending.read_register("rsp"))
        code, data = pending.read_register("rip").type, pending.read_register("rsp").type
        info = pending.create_unwind_info(FrameId(gdb.Value(sp).cast(data), gdb.Value(pc).cast(code)))
        info.add_saved_register("rip", gdb.Value(0).cast(code))
        info.add_saved_register("rsp", gdb.Value(sp + 8).cast(data))
        return info


class SourceName(FrameDecorator):
    """Frames named as in the source: inlined functions keep their MSVC-mangled linkage name
    in the DWARF ("?Name@..."), and gdb would print C++ functions with their signatures."""

    def function(self):
        name = super().function()
        if not isinstance(name, str):
            return name
        if name.startswith("?"):
            return name[1:].split("@", 1)[0]
        return name.split("(", 1)[0]


class SourceNames:
    def __init__(self):
        self.name, self.priority, self.enabled = "pei-source-names", 100, True
        gdb.frame_filters[self.name] = self

    def filter(self, frames):
        # The frame at pc 0 is where the unwinder ends the walk in long mode.
        return (SourceName(f) for f in frames if f.inferior_frame().pc() != 0)


DXE_CORE_MODULE_HOB = bytes.fromhex("7519e2f89908584fa4be5525a9c6d77a")  # F8E21975-0899-4F58-A4BE-5525A9C6D77A


def pe_entry(path):
    """(machine, AddressOfEntryPoint) of a PE file."""
    with open(path, "rb") as f:
        b = f.read(512)
    pe = u32(b, 0x3C)
    return u16(b, pe + 4), u32(b, pe + 24 + 16)


def dxe_core_base(hob_list):
    """The DXE core's load address from its module HOB; the walk ends on a damaged HOB."""
    read, at = memory_reader(), hob_list
    for _ in range(4096):
        kind, length = struct.unpack_from("<HH", read(at, 4))
        if kind == 0xFFFF or length < 8 or length % 8:
            return None
        if kind == 2 and length >= 72 and read(at + 8, 16) == DXE_CORE_MODULE_HOB:
            return struct.unpack_from("<Q", read(at + 24, 8))[0]
        at += length
    return None


def dxe_image_at(base, entry):
    """The 64-bit image of the build whose entry point lies at entry when loaded at base."""
    for f in sorted(os.listdir(os.path.join(FW_DIR, "debug"))):
        image = os.path.join(FW_DIR, f)
        if f.endswith(".efi") and os.path.exists(image) and pe_entry(image) == (0x8664, entry - base):
            return f[:-4]
    return None


class HandOffHook(gdb.Breakpoint):
    """The DXE IPL's hand-off: catch the DXE core's entry, where long mode is on."""

    def __init__(self):
        super().__init__("HandOffToDxeCore", internal=True)
        self.silent = True

    def stop(self):
        try:
            entry = int(gdb.selected_frame().read_var("EntryPoint")) & 0xFFFFFFFF
        except (gdb.error, ValueError):
            return False
        DxeEntry(entry)
        return False


class DxeEntry(gdb.Breakpoint):
    def __init__(self, entry):
        super().__init__("*0x%x" % entry, internal=True, temporary=True)
        self.silent = True
        self.entry = entry


def on_stop(event):
    hits = [b for b in getattr(event, "breakpoints", []) if isinstance(b, DxeEntry)]
    if not hits:
        return
    entry = hits[0].entry
    # The relay chooses the register view when gdb connects: reconnecting makes gdb read the
    # 64-bit description. QEMU stays stopped meanwhile.
    gdb.execute("disconnect", to_string=True)
    gdb.execute("target remote 127.0.0.1:%s" % PORT, to_string=True)
    base = dxe_core_base(int(gdb.parse_and_eval("$rcx")))
    name = dxe_image_at(base, entry) if base is not None else None
    print("pei: long mode on at the DXE core's entry 0x%X; gdb now shows an x86-64 processor" % entry)
    if name:
        add_symbols(name, base)
    gdb.execute("frame")


def pei_private():
    """The core's record, found through the services anchor below the IDT."""
    registers = gdb.execute("monitor info registers", to_string=True)
    m = re.search(r"IDT=\s*([0-9a-fA-F]+)", registers)
    if not m:
        raise gdb.GdbError("pei: no IDT base from QEMU")
    anchor = int(m.group(1), 16) - 4
    services = u32(memory_reader()(anchor, 4), 0)
    return gdb.parse_and_eval("(CorePrivateData *) 0x%x" % (services - 4))


GUID_NAMES = {}


def guid_names():
    if GUID_NAMES:
        return GUID_NAMES
    pattern = re.compile(r"PI_GUID\((\w+),\s*" + r",\s*".join([r"(0x[0-9A-Fa-f]+)"] * 11) + r"\)")
    for top in ("include", "board", "core", "image", "platform", "recovery", "nvram", "cmos"):
        for folder, _, files in os.walk(os.path.join(ROOT, top)):
            for f in files:
                if f.endswith(".h"):
                    for m in pattern.finditer(open(os.path.join(folder, f), errors="replace").read()):
                        v = [int(x, 16) for x in m.groups()[1:]]
                        GUID_NAMES[struct.pack("<IHH8B", *v)] = m.group(1)
    return GUID_NAMES


def guid_text(address):
    raw = memory_reader()(int(address), 16)
    a, b, c = struct.unpack_from("<IHH", raw)
    text = "%08X-%04X-%04X-%s-%s" % (a, b, c, raw[8:10].hex().upper(), raw[10:].hex().upper())
    return guid_names().get(raw, text)


class PeiCommand(gdb.Command):
    def __init__(self, name, run, doc):
        self.__doc__ = doc
        super().__init__(name, gdb.COMMAND_USER)
        self.run = run

    def invoke(self, argument, from_tty):
        self.run(argument)


def show_ppis(_):
    p = pei_private()
    count, top = int(p["PpiCount"]), int(p["NextNotifySlot"])
    print("%d PPIs:" % count)
    for i in range(count):
        d = p["PpiSlots"][i]["Ppi"]
        print("  [%3d] %-40s ppi 0x%08X flags 0x%08X" % (i, guid_text(d["Guid"]), int(d["Ppi"]), int(d["Flags"])))
    slots = p["PpiSlots"].type.range()[1]
    print("%d notifications:" % (slots - top))
    for i in range(slots, top, -1):
        n = p["PpiSlots"][i]["Notify"]
        print("  [%3d] %-40s notify 0x%08X flags 0x%08X" % (i, guid_text(n["Guid"]), int(n["Notify"]), int(n["Flags"])))


HOB_TYPES = {1: "handoff", 2: "memory allocation", 3: "resource descriptor", 4: "GUID extension", 5: "firmware volume",
             6: "CPU", 7: "memory pool", 9: "firmware volume 2", 0xFFFE: "unused", 0xFFFF: "end of list"}


def show_hobs(_):
    p = pei_private()
    handoff = p["HandoffHob"]
    at, end = int(handoff), int(handoff["EfiFreeMemoryBottom"])
    read = memory_reader()
    while at + 8 <= end:
        kind, length = struct.unpack_from("<HH", read(at, 4))
        extra = " " + guid_text(at + 8) if kind == 4 and length >= 24 else ""
        print("  0x%08X %-20s length %4d%s" % (at, HOB_TYPES.get(kind, "type 0x%04X" % kind), length, extra))
        if kind == 0xFFFF:
            return
        if length < 8 or length % 8:
            print("  damaged: a HOB length of %d ends the walk" % length)
            return
        at += length
    print("  the list runs past its end (0x%08X) without an end HOB" % end)


PROGRESS = {0: "pending", 1: "started", 2: "shadow requested", 3: "finished"}


def show_dispatch(_):
    p = pei_private()
    read = memory_reader()
    for i in range(int(p["DispatchFvCount"])):
        fv = p["DispatchFvs"][i]
        print("volume 0x%08X" % int(fv["Volume"]))
        for j in range(fv["Files"].type.range()[1] + 1):
            handle = int(fv["Files"][j])
            if handle == 0:
                break
            name = ui_name(read, handle) or "file 0x%08X" % handle
            print("  %-24s %s" % (name, PROGRESS.get(int(fv["Progress"][j]), "?")))


def show_bootmode(_):
    mode = int(pei_private()["HandoffHob"]["BootMode"])
    names = {0: "full configuration", 1: "minimal configuration", 2: "assuming no changes", 5: "S4 resume",
             0x11: "S3 resume", 0x12: "flash update", 0x20: "recovery"}
    print("boot mode 0x%02X (%s)" % (mode, names.get(mode, "other")))


def show_images(_):
    for (name, base), (path, size) in sorted(loaded.items(), key=lambda x: x[0][1]):
        print("  0x%08X %-20s %6d bytes  %s" % (base, name, size, path))


def break_peim(name):
    gdb.execute("break %sEntry" % name.strip())


def start():
    gdb.execute("set pagination off")
    gdb.execute("set confirm off")
    gdb.execute("set breakpoint pending on")  # images loaded later resolve them
    gdb.execute("target remote 127.0.0.1:%s" % PORT)
    load_in_place_images()
    LoadHook()
    HandOffHook()
    gdb.events.stop.connect(on_stop)
    register_unwinder(None, FramelessUnwinder(), replace=True)
    SourceNames()
    PeiCommand("pei-ppis", show_ppis, "The PPI database: PPIs and notifications.")
    PeiCommand("pei-hobs", show_hobs, "The HOB list, one line per HOB.")
    PeiCommand("pei-dispatch", show_dispatch, "Each dispatch volume's PEIMs and how far each got.")
    PeiCommand("pei-bootmode", show_bootmode, "The boot mode in the hand-off HOB.")
    PeiCommand("pei-images", show_images, "The images whose symbols are loaded, and where.")
    PeiCommand("pei-break", break_peim, "pei-break NAME: a breakpoint at the entry of PEIM NAME.")


start()
