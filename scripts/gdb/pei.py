"""gdb extension for this firmware, loaded by scripts/debug-qemu.

Symbols go where the code really runs: SEC and every image that executes in place are found
in the flash image at start-up; every image the core loads later (the core's own copy in
memory, post-memory PEIMs) is caught at the core's PublishLoadedImage, which every load goes
through, and gets its symbols at its load address. After the jump into long mode the
extension reconnects through the register relay (rsp_proxy.py), which then shows gdb a 64-bit
processor, and loads the DXE image.

The images that run in place are found in the flash image itself: its volumes, their files
and sections; the debug objects go by the file's user-interface name or, for a file without
one, by its GUID in the layout files. Whatever cannot be given symbols is said, with the
reason.

Environment: PEI_FW_DIR (the images and debug/), PEI_FLASH (the flash image), PEI_GDB_PORT
(the relay's port), PEI_ROOT (the source tree), PEI_CONSOLE (the debug console's log).

Commands: pei-break NAME (a PEIM's entry), pei-ppis, pei-hobs, pei-dispatch, pei-bootmode,
pei-images, pei-console [N].
"""
import os
import re
import struct
import sys

import gdb

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)) if "__file__" in globals()
                else os.path.join(os.environ.get("PEI_ROOT", "."), "scripts", "gdb"))
import pei_flash  # noqa: E402
import pei_hobs  # noqa: E402
from gdb.FrameDecorator import FrameDecorator
from gdb.unwinder import Unwinder, register_unwinder

FW_DIR = os.environ.get("PEI_FW_DIR", "build/fw")
FLASH = os.environ.get("PEI_FLASH", "build/qemu/flash.img")
CONSOLE = os.environ.get("PEI_CONSOLE", "")
PORT = os.environ.get("PEI_GDB_PORT", "1234")
ROOT = os.environ.get("PEI_ROOT", ".")

SECTION_TE = pei_flash.SECTION_TE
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
    """Symbols of image NAME at base; says so when its debug object or image is missing."""
    symbols = os.path.join(FW_DIR, "debug", name + ".efi")
    image = os.path.join(FW_DIR, name + ".efi")
    if (name, base) in loaded:
        return False
    for path, what in ((symbols, "its debug object"), (image, "its image")):
        if not os.path.exists(path):
            print("pei: NO SYMBOLS for %s at 0x%08X: %s %s is missing (build it: make firmware)"
                  % (name, base, what, path))
            return False
    places = " ".join("-s %s 0x%x" % (s, base + rva) for s, rva in pe_sections(image))
    gdb.execute("add-symbol-file %s %s" % (symbols, places), to_string=True)
    loaded[(name, base)] = (symbols, image_size(image))
    print("pei: symbols of %s at 0x%08X" % (name, base))
    return True


def file_at(read, address):
    """The FFS file whose header lies at address (a file handle), or None."""
    header = read(address, 32)
    size, header_size = header[20] | header[21] << 8 | header[22] << 16, 24
    if header[19] & pei_flash.FFS_ATTRIB_LARGE_FILE:
        size, header_size = u32(header, 24), 32
    if size < header_size or size > 0x1000000:
        return None
    return pei_flash.FfsFile(address, header[:16], header[18], size, header_size)


def ui_name(read, address):
    f = file_at(read, address)
    return pei_flash.ui_name(read, f) if f else None


def image_base(read, kind, address):
    return pei_flash.image_base(read, kind, address)


def layout_files():
    """The layout files that may name this flash image's files: the one built beside it, the
    board's, and the scenarios' snippets."""
    paths = [os.path.join(os.path.dirname(FLASH), "layout.toml"), os.path.join(ROOT, "board", "qemu", "layout.toml")]
    snippets = os.path.join(ROOT, "tests", "qemu", "snippets")
    if os.path.isdir(snippets):
        paths += [os.path.join(snippets, f) for f in sorted(os.listdir(snippets)) if f.endswith(".toml")]
    return paths


FLASH_BYTES = []


def flash_bytes():
    if not FLASH_BYTES:
        with open(FLASH, "rb") as f:
            FLASH_BYTES.append(f.read())
    return FLASH_BYTES[0]


def flash_read():
    flash = flash_bytes()
    base = (1 << 32) - len(flash)
    return base, (lambda a, n: flash[a - base:a - base + n])


def load_in_place_images():
    sec = os.path.join(FW_DIR, "debug", "sec.elf")
    if os.path.exists(sec):
        gdb.execute("file %s" % sec, to_string=True)
    else:
        print("pei: NO SYMBOLS for SEC: %s is missing (build it: make firmware)" % sec)
    try:
        flash = flash_bytes()
    except OSError as e:
        print("pei: NO SYMBOLS for the images in place: the flash image %s cannot be read (%s)" % (FLASH, e))
        return
    images = pei_flash.flash_images(flash)
    if not images:
        print("pei: NO SYMBOLS for the images in place: %s holds no firmware volume with an image" % FLASH)
    by_guid = pei_flash.layout_guid_names(layout_files())
    _, read = flash_read()
    for f, ui, kind, data in images:
        name = ui or by_guid.get(bytes(f.name))
        address = image_base(read, kind, data)
        if name is None:
            print("pei: NO SYMBOLS for the image of file %s at 0x%08X: the file has no user-interface "
                  "section and no layout file names its GUID" % (pei_flash.guid_text(f.name), address))
            continue
        add_symbols(name, address)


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
            name = ui_name(read, handle) or pei_flash.layout_guid_names(layout_files()).get(read(handle, 16))
            # A TE image's address is that of its header, which stands in for the stripped
            # ones: its sections lie where the full headers would have put them.
            if read(address, 2) == b"VZ":
                address = image_base(read, SECTION_TE, address)
        except (gdb.error, gdb.MemoryError, ValueError, UnicodeDecodeError):
            return False
        if name:
            add_symbols(name, address)
        else:
            print("pei: NO SYMBOLS for the image loaded at 0x%08X: its file %s has no user-interface section "
                  "and no layout file names its GUID" % (address, pei_flash.guid_text(read(handle, 16))))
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
    # SEC's 32-bit symbol file stands as the executable (so that gdb does not ask for one at
    # reset); it would hold gdb to i386 against the 64-bit description.
    gdb.execute("exec-file", to_string=True)
    gdb.execute("target remote 127.0.0.1:%s" % PORT, to_string=True)
    base = dxe_core_base(int(gdb.parse_and_eval("$rcx")))
    name = dxe_image_at(base, entry) if base is not None else None
    print("pei: long mode on at the DXE core's entry 0x%X; gdb now shows an x86-64 processor" % entry)
    if name:
        add_symbols(name, base)
    gdb.execute("frame")


def pei_private_address():
    """The core's record, found through the services anchor below the IDT."""
    registers = gdb.execute("monitor info registers", to_string=True)
    m = re.search(r"IDT=\s*([0-9a-fA-F]+)", registers)
    if not m:
        raise gdb.GdbError("pei: no IDT base from QEMU")
    anchor = int(m.group(1), 16) - 4
    services = u32(memory_reader()(anchor, 4), 0)
    return services - 4


def pei_private():
    return gdb.parse_and_eval("(CorePrivateData *) 0x%x" % pei_private_address())


class Snapshot:
    """Guest memory read in blocks and kept for the length of one command: the core's record
    in one read, descriptors and GUIDs by the 256-byte block they lie in."""

    BLOCK = 256

    def __init__(self):
        self.blocks, self.inferior = {}, gdb.selected_inferior()

    def keep(self, address, data):
        self.blocks[("whole", address)] = data

    def read(self, address, n):
        out = b""
        while n > 0:
            block = address & ~(self.BLOCK - 1)
            if block not in self.blocks:
                self.blocks[block] = bytes(self.inferior.read_memory(block, self.BLOCK))
            piece = self.blocks[block][address - block:address - block + n]
            out, address, n = out + piece, address + len(piece), n - len(piece)
        return out


def field_offset(record_type, path):
    """Byte offset of a field path ("DispatchFvs", "HandoffHob") in a struct type."""
    t, offset = record_type.strip_typedefs(), 0
    for name in path.split("."):
        field = next(f for f in t.fields() if f.name == name)
        offset += field.bitpos // 8
        t = field.type.strip_typedefs()
    return offset, t


class CoreRecord:
    """The core's record as one block of bytes, with fields found by the debug types."""

    def __init__(self):
        self.address = pei_private_address()
        self.type = gdb.lookup_type("CorePrivateData")
        self.snapshot = Snapshot()
        self.raw = bytes(gdb.selected_inferior().read_memory(self.address, self.type.sizeof))

    def field(self, path):
        offset, t = field_offset(self.type, path)
        return offset, t

    def u32(self, path, index=0, size=4):
        offset, _ = self.field(path)
        return int.from_bytes(self.raw[offset + index * size:offset + index * size + size], "little")

    def read(self, address, n):
        return self.snapshot.read(address, n)


GUID_NAMES = {}


def guid_names():
    if GUID_NAMES:
        return GUID_NAMES
    pattern = re.compile(r"PI_GUID\((\w+),\s*" + r",\s*".join([r"(0x[0-9A-Fa-f]+)"] * 11) + r"\)")
    for top in ("include", "board", "core", "image", "platform", "recovery", "nvram", "cmos", "security"):
        for folder, _, files in os.walk(os.path.join(ROOT, top)):
            for f in files:
                if f.endswith(".h"):
                    for m in pattern.finditer(open(os.path.join(folder, f), errors="replace").read()):
                        v = [int(x, 16) for x in m.groups()[1:]]
                        GUID_NAMES[struct.pack("<IHH8B", *v)] = m.group(1)
    # Files by their names in the layouts.
    for guid, name in pei_flash.layout_guid_names(layout_files()).items():
        GUID_NAMES.setdefault(guid, name)
    for guid, name in pei_flash.layout_named_guids(layout_files()).items():
        GUID_NAMES.setdefault(guid, name)
    return GUID_NAMES


def guid_name(raw):
    raw = bytes(raw)
    return guid_names().get(raw, pei_flash.guid_text(raw))


def guid_text(address):
    return guid_name(memory_reader()(int(address), 16))


def source_name(address):
    """A function's name as written in the source, for an address in it."""
    try:
        block = gdb.block_for_pc(address)
    except RuntimeError:
        block = None
    while block is not None and block.function is None:
        block = block.superblock
    if block is not None and block.function is not None:
        return demangle(block.function.print_name)
    m = re.match(r"(\S+)( \+ \d+)? in section", gdb.execute("info symbol 0x%x" % address, to_string=True))
    return demangle(m.group(1)) if m else None


def demangle(name):
    """The source name of an MSVC-mangled one ("?Notify@?A0x12@@YA..." -> "Notify"), and a C++
    name without its parameters."""
    if name.startswith("?") and not name.startswith("??"):
        parts = name[1:].split("@@", 1)[0].split("@")
        parts = ["(anonymous namespace)" if p.startswith("?A0x") else p for p in parts if p]
        return "::".join(reversed(parts)) if parts else name
    return name.split("(", 1)[0]


class FunctionPointer:
    """A function pointer shown with its function's source name."""

    def __init__(self, value):
        self.value = value

    def to_string(self):
        address = int(self.value) & 0xFFFFFFFFFFFFFFFF
        name = source_name(address) if address else None
        return "0x%08x <%s>" % (address, name) if name else "0x%08x" % address


class DataPointer:
    """A pointer to a named object, shown with the object's source name."""

    def __init__(self, value, name):
        self.value, self.name = value, name

    def to_string(self):
        return "(%s) 0x%08x <%s>" % (self.value.type, int(self.value) & 0xFFFFFFFFFFFFFFFF, self.name)


def function_pointers(value):
    t = value.type.strip_typedefs()
    if t.code != gdb.TYPE_CODE_PTR:
        return None
    target = t.target().strip_typedefs().code
    if target == gdb.TYPE_CODE_FUNC:
        return FunctionPointer(value)
    if target in (gdb.TYPE_CODE_STRUCT, gdb.TYPE_CODE_UNION) and int(value) != 0:
        # gdb names a pointer to a global by its linkage name, which the MSVC ABI mangles.
        try:
            text = gdb.execute("info symbol 0x%x" % int(value), to_string=True)
        except gdb.error:
            return None
        m = re.match(r"(\?\S+) in section", text)
        if m:
            return DataPointer(value, demangle(m.group(1)))
    return None


class PeiCommand(gdb.Command):
    def __init__(self, name, run, doc, complete=None):
        self.__doc__ = doc
        super().__init__(name, gdb.COMMAND_USER)
        self.run, self.completer = run, complete

    def invoke(self, argument, from_tty):
        self.run(argument)

    def complete(self, text, word):
        if self.completer is None:
            return gdb.COMPLETE_NONE
        return [n for n in self.completer() if n.startswith(word or "")]


def installed_ppis(record):
    """[(slot, descriptor address, flags, GUID bytes, PPI)] of the PPI database."""
    slots, _ = record.field("PpiSlots")
    out = []
    for i in range(record.u32("PpiCount")):
        d = int.from_bytes(record.raw[slots + 4 * i:slots + 4 * i + 4], "little")
        flags, guid, ppi = struct.unpack_from("<III", record.read(d, 12))
        out.append((i, d, flags, record.read(guid, 16), ppi))
    return out


def notifications(record):
    slots, t = record.field("PpiSlots")
    top, last = record.u32("NextNotifySlot"), t.range()[1]
    out = []
    for i in range(last, top, -1):
        d = int.from_bytes(record.raw[slots + 4 * i:slots + 4 * i + 4], "little")
        flags, guid, notify = struct.unpack_from("<III", record.read(d, 12))
        out.append((i, flags, record.read(guid, 16), notify))
    return out


def show_ppis(_):
    record = CoreRecord()
    ppis = installed_ppis(record)
    print("%d PPIs:" % len(ppis))
    for i, _, flags, guid, ppi in ppis:
        print("  [%3d] %-40s ppi 0x%08X flags 0x%08X" % (i, guid_name(guid), ppi, flags))
    notes = notifications(record)
    print("%d notifications:" % len(notes))
    for i, flags, guid, notify in notes:
        name = source_name(notify)
        print("  [%3d] %-40s notify 0x%08X%s flags 0x%08X" % (i, guid_name(guid), notify, " " + name if name else "", flags))


def hob_owner(record):
    """Names what a memory pool holds where the PPI database or the core's record shows it:
    an installed PPI's descriptor or interface, or the core's record."""
    ppis = installed_ppis(record)

    def owner(hob_address, length):
        lo, hi = hob_address + 8, hob_address + length
        if lo <= record.address < hi:
            return "the core's record"
        for _, d, _, guid, ppi in ppis:
            if lo <= d < hi or lo <= ppi < hi:
                return "PPI %s" % guid_name(guid)
        return None
    return owner


def show_hobs(_):
    record = CoreRecord()
    start = record.u32("HandoffHob")
    handoff = bytes(gdb.selected_inferior().read_memory(start, 56))
    end = struct.unpack_from("<Q", handoff, 48)[0] + 8  # EfiEndOfHobList: the end HOB
    if not start < end <= start + 0x1000000:
        raise gdb.GdbError("pei: the hand-off HOB at 0x%08X gives no sane list end (0x%08X)" % (start, end))
    data = bytes(gdb.selected_inferior().read_memory(start, end - start))  # the whole list at once
    for line in pei_hobs.hob_lines(data, start, guid_name, hob_owner(record)):
        print(line)


PROGRESS = {0: "pending", 1: "started", 2: "shadow requested", 3: "finished"}


def pending_reason(record, read, handle, apriori, installed, security):
    """Why a PEIM has not run: the first PPI its dependency expression waits for, or, with
    the expression satisfied, that it did not load or was refused."""
    f = file_at(read, handle)
    expression = pei_flash.depex(read, f) if f and not apriori else None
    if expression is not None:
        holds, unmet, error = pei_flash.depex_unmet(expression, installed)
        if error:
            return "its dependency expression is malformed (%s)" % error
        if not holds:
            return "waits for %s (dependency)" % (guid_name(unmet[0]) if unmet else "an expression that does not hold")
    why = "a priori, no dependency" if apriori else "dependency satisfied"
    said = logged_outcome(pei_flash.guid_text(read(handle, 16)))
    if said:
        return why + "; " + said
    if security:
        return why + "; not tried yet, or not loadable or refused by security (%s)" % security
    return why + "; not tried yet, or not loadable (no security PPI installed)"


def logged_outcome(guid):
    """What the core's log last said of a PEIM it tried: "not loaded: 0x... (EFI_...)" or
    "refused: security ...", or None."""
    if not CONSOLE or not os.path.exists(CONSOLE):
        return None
    said = None
    with open(CONSOLE, errors="replace") as f:
        for line in f:
            m = re.search(r"PEIM %s(?: \([^)]*\))? ((?:not loaded|refused): .*?)(?: @\d+.*)?$" % guid, line)
            if m:
                said = m.group(1)
    return said


def show_dispatch(_):
    record = CoreRecord()
    installed = {g for _, _, _, g, _ in installed_ppis(record)}
    security = record.u32("SecurityPpi")
    security_text = "Security2 PPI at 0x%08X" % security if security else None
    fvs, fv_type = record.field("DispatchFvs")
    entry = fv_type.target().strip_typedefs()
    size = entry.sizeof
    volume_at, _ = field_offset(entry, "Volume")
    progress_at, _ = field_offset(entry, "Progress")
    files_at, files_type = field_offset(entry, "Files")
    apriori_at, _ = field_offset(entry, "AprioriCount")
    count = files_type.range()[1] + 1
    read, running = record.read, record.u32("RunningFile")
    for i in range(record.u32("DispatchFvCount")):
        base = fvs + i * size
        raw = record.raw[base:base + size]
        print("volume 0x%08X" % u32(raw, volume_at))
        if u32(raw, files_at) == 0:
            print("  (its PEIMs are listed when the dispatcher first reaches it)")
        for j in range(count):
            handle = u32(raw, files_at + 4 * j)
            if handle == 0:
                break
            name = ui_name(read, handle) or "file 0x%08X" % handle
            state = PROGRESS.get(raw[progress_at + j], "?")
            if handle == running and state == "pending":
                state = "being dispatched now"
            elif state == "pending":
                state += ": " + pending_reason(record, read, handle, j < raw[apriori_at], installed, security_text)
            print("  %-24s %s" % (name, state))


def show_bootmode(_):
    record = CoreRecord()
    handoff = bytes(gdb.selected_inferior().read_memory(record.u32("HandoffHob"), 16))
    mode = u32(handoff, 12)
    print("boot mode 0x%02X (%s)" % (mode, pei_hobs.BOOT_MODES.get(mode, "other")))


def show_images(_):
    for (name, base), (path, size) in sorted(loaded.items(), key=lambda x: x[0][1]):
        print("  0x%08X %-20s %6d bytes  %s" % (base, name, size, path))


def known_peims():
    names = set()
    try:
        names |= {ui for _, ui in pei_flash.peim_files(flash_bytes()) if ui}
    except OSError:
        pass
    names |= set(pei_flash.layout_guid_names([os.path.join(os.path.dirname(FLASH), "layout.toml")]).values())
    return sorted(names)


def break_peim(name):
    name = name.strip()
    known = known_peims()
    if name not in known:
        raise gdb.GdbError("pei-break: no PEIM named '%s' in %s; known: %s" % (name, FLASH, ", ".join(known)))
    gdb.execute("break %sEntry" % name)


def show_console(argument):
    count = int(argument) if argument.strip() else 20
    if not CONSOLE or not os.path.exists(CONSOLE):
        raise gdb.GdbError("pei-console: no debug console log (%s)" % (CONSOLE or "PEI_CONSOLE is not set"))
    with open(CONSOLE, errors="replace") as f:
        lines = f.read().splitlines()
    print("---- %s, the last %d of %d lines ----" % (CONSOLE, min(count, len(lines)), len(lines)))
    for line in lines[-count:]:
        print(line)


# The count of the guest's stops under gdb, in low RAM where the board's stamps read it
# (BOARD_DEBUGGER_STOPS in board_map.h): the instruction stamps of a boot under gdb include the
# time it stood stopped, and the log marks them.
DEBUGGER_STOPS = 0x6F0
STOPS = [0]


def count_stop():
    STOPS[0] += 1
    try:
        gdb.selected_inferior().write_memory(DEBUGGER_STOPS, struct.pack("<I", STOPS[0]))
    except (gdb.error, gdb.MemoryError):
        pass


def sec_disassembly(start, count):
    """Real-mode code at linear address start, from SEC's symbol file with its symbols (gdb
    decodes 16-bit code only at the address it is told, which in real mode is not the linear
    one)."""
    sec = os.path.join(FW_DIR, "debug", "sec.elf")
    try:
        import subprocess
        text = subprocess.run(["objdump", "-d", "-m", "i8086", "--start-address=0x%x" % start,
                               "--stop-address=0x%x" % min(start + 6 * count, 1 << 32), sec],
                              capture_output=True, text=True, timeout=10).stdout
    except (OSError, subprocess.SubprocessError):
        return []
    lines = [l for l in text.splitlines() if re.match(r"^\s*[0-9a-f]+:\t|^[0-9a-f]+ <", l)]
    return lines[:count + 1]


def real_mode_screen():
    """At a stop in real mode gdb knows only IP: show CS:IP and the code at the real address."""
    try:
        pc = int(gdb.parse_and_eval("$pc")) & 0xFFFFFFFF
        if pc > 0xFFFF:
            return
        registers = gdb.execute("monitor info registers", to_string=True)
    except gdb.error:
        return
    cr0 = re.search(r"CR0=([0-9a-fA-F]+)", registers)
    cs = re.search(r"CS =([0-9a-fA-F]+) ([0-9a-fA-F]+)", registers)
    if not cr0 or not cs or int(cr0.group(1), 16) & 1:
        return
    selector, base = int(cs.group(1), 16), int(cs.group(2), 16)
    linear = base + pc
    print("pei: stopped in real mode at CS:IP %04X:%04X, linear 0x%08X%s (gdb's $pc is IP alone)"
          % (selector, pc, linear, ", the reset vector" if linear == 0xFFFFFFF0 else ""))
    lines = sec_disassembly(linear, 4)
    for line in lines:
        print("  " + line.strip())
    jump = re.search(r"\tjmp\s+([0-9a-f]+) <", lines[1]) if len(lines) > 1 else None
    if jump:
        for line in sec_disassembly(int(jump.group(1), 16), 6):
            print("  " + line.strip())
    print("pei: in real mode, 'break *ADDRESS' and 'x/i ADDRESS' take linear addresses (CS base 0x%08X + IP)" % base)


def forget_interrupt():
    """gdb keeps the Ctrl-C that stopped the guest as a pending quit, which would abort the
    next command that checks for one ("Quit"): the stop has answered it."""
    try:
        import ctypes
        ctypes.pythonapi.PyOS_InterruptOccurred()
    except (ImportError, AttributeError, OSError):
        pass


def on_any_stop(event):
    try:
        if isinstance(event, gdb.SignalEvent) and event.stop_signal == "SIGINT":
            forget_interrupt()
        count_stop()
        real_mode_screen()
    except KeyboardInterrupt:
        pass


def start():
    gdb.execute("set pagination off")
    gdb.execute("set confirm off")
    gdb.execute("set breakpoint pending on")  # images loaded later resolve them
    load_in_place_images()
    # gdb's own first line would show IP alone ("0x0000fff0 in ?? ()"); the screen below shows
    # CS:IP and the code at the real address instead.
    gdb.execute("set suppress-cli-notifications on", to_string=True)
    try:
        gdb.execute("target remote 127.0.0.1:%s" % PORT, to_string=True)
    finally:
        gdb.execute("set suppress-cli-notifications off", to_string=True)
    print("pei: attached to QEMU through the relay at port %s, the guest stopped at reset" % PORT)
    if CONSOLE:
        print("pei: the debug console goes to %s (pei-console [N] shows its last lines)" % CONSOLE)
    count_stop()
    real_mode_screen()
    LoadHook()
    HandOffHook()
    gdb.events.stop.connect(on_stop)
    gdb.events.stop.connect(on_any_stop)
    gdb.pretty_printers.append(function_pointers)
    register_unwinder(None, FramelessUnwinder(), replace=True)
    SourceNames()
    PeiCommand("pei-ppis", show_ppis, "The PPI database: PPIs and notifications.")
    PeiCommand("pei-hobs", show_hobs, "The HOB list, one decoded line per HOB.")
    PeiCommand("pei-dispatch", show_dispatch, "Each dispatch volume's PEIMs, how far each got, and why a pending one waits.")
    PeiCommand("pei-bootmode", show_bootmode, "The boot mode in the hand-off HOB.")
    PeiCommand("pei-images", show_images, "The images whose symbols are loaded, and where.")
    PeiCommand("pei-break", break_peim, "pei-break NAME: a breakpoint at the entry of PEIM NAME.", known_peims)
    PeiCommand("pei-console", show_console, "pei-console [N]: the last N lines (default 20) of the debug console.")


start()
