#!/usr/bin/env python3
"""A gdb remote-protocol relay between gdb and QEMU's gdbstub.

qemu-system-x86_64 always describes the processor to gdb as x86-64 and sends 64-bit register
packets, also while the firmware runs in 32-bit protected mode. gdb then unwinds and
disassembles 32-bit code as 64-bit code. This relay shows gdb a plain i386 processor while
long mode is off (EFER.LMA clear) and passes everything through unchanged once it is on. The
mode is chosen when gdb connects: the gdb extension reconnects after the jump into long mode,
so that gdb reads the 64-bit description from then on.

usage: rsp_proxy.py LISTEN_PORT QEMU_PORT [READY_FILE]
The relay keeps trying QEMU's port for a few seconds (QEMU may still be starting), then writes
READY_FILE once gdb may connect.
"""
import select
import socket
import sys
import time

# QEMU 7's 64-bit 'g' packet: byte offsets of the fields the 32-bit view needs.
GPR64_FOR_I386 = [0, 2, 3, 1, 7, 6, 4, 5]  # eax ecx edx ebx esp ebp esi edi -> rax.. index
RIP, EFLAGS, SEGS, EFER, ST0, FPU_CTRL, XMM0, MXCSR, G64_SIZE = 128, 136, 140, 228, 236, 316, 348, 604, 608
EFER_LMA = 1 << 10

I386_REGS = (["eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"],
             ["eip"], ["eflags"], ["cs", "ss", "ds", "es", "fs", "gs"])


def i386_description():
    def reg(name, bits, kind):
        return f'<reg name="{name}" bitsize="{bits}" type="{kind}"/>'
    core = [reg(n, 32, "data_ptr" if n in ("esp", "ebp") else "int32") for n in I386_REGS[0]]
    core += [reg("eip", 32, "code_ptr"), reg("eflags", 32, "int32")]
    core += [reg(n, 32, "int32") for n in I386_REGS[3]]
    core += [reg(f"st{i}", 80, "i387_ext") for i in range(8)]
    core += [reg(n, 32, "int") for n in ("fctrl", "fstat", "ftag", "fiseg", "fioff", "foseg", "fooff", "fop")]
    sse = [reg(f"xmm{i}", 128, "uint128") for i in range(8)] + [reg("mxcsr", 32, "int")]
    return ('<?xml version="1.0"?><!DOCTYPE target SYSTEM "gdb-target.dtd"><target>'
            '<architecture>i386</architecture>'
            '<feature name="org.gnu.gdb.i386.core">' + "".join(core) + '</feature>'
            '<feature name="org.gnu.gdb.i386.sse">' + "".join(sse) + '</feature></target>')


def g64_to_i386(g):
    b = bytes.fromhex(g)
    if len(b) < G64_SIZE:
        return g
    out = b"".join(b[i * 8:i * 8 + 4] for i in GPR64_FOR_I386)
    out += b[RIP:RIP + 4] + b[EFLAGS:EFLAGS + 4] + b[SEGS:SEGS + 24]
    out += b[ST0:ST0 + 80] + b[FPU_CTRL:FPU_CTRL + 32] + b[XMM0:XMM0 + 128] + b[MXCSR:MXCSR + 4]
    return out.hex()


# The registers of the 32-bit view: (offset in it, bytes, QEMU's 64-bit register number, its
# bytes there). QEMU numbers rax rbx rcx rdx rsi rdi rbp rsp r8-r15 rip eflags cs ss ds es fs
# gs, then fs_base gs_base k_gs_base cr0 cr2 cr3 cr4 cr8 efer, st0-7, fctrl-fop, xmm0-15, mxcsr.
I386_WRITES = ([(4 * k, 4, n, 8) for k, n in enumerate(GPR64_FOR_I386)] + [(32, 4, 16, 8), (36, 4, 17, 4)]
               + [(40 + 4 * k, 4, 18 + k, 4) for k in range(6)] + [(64 + 10 * k, 10, 33 + k, 10) for k in range(8)]
               + [(144 + 4 * k, 4, 41 + k, 4) for k in range(8)] + [(176 + 16 * k, 16, 49 + k, 16) for k in range(8)]
               + [(304, 4, 65, 4)])


def register_writes(g32_new, g32_old):
    """One P packet for each register gdb changed in its 32-bit set (upper halves cleared).
    A whole G packet would also write back the control registers QEMU gave, and QEMU does not
    take CR0 back unchanged in protected mode."""
    new, old = bytes.fromhex(g32_new), bytes.fromhex(g32_old)
    return ["P%x=%s" % (number, (new[at:at + size] + bytes(width - size)).hex())
            for at, size, number, width in I386_WRITES if new[at:at + size] != old[at:at + size]]


def frame(payload):
    return b"$" + payload.encode("latin-1") + b"#%02x" % (sum(payload.encode("latin-1")) & 0xFF)


class Stream:
    """Splits a byte stream into packets, acks and interrupts."""

    def __init__(self):
        self.buf = b""

    def feed(self, data):
        self.buf += data
        events = []
        while self.buf:
            c = self.buf[:1]
            if c in (b"+", b"-"):
                self.buf = self.buf[1:]
            elif c == b"\x03":
                self.buf = self.buf[1:]
                events.append(("interrupt", None))
            elif c == b"$":
                end = self.buf.find(b"#")
                if end < 0 or len(self.buf) < end + 3:
                    break
                events.append(("packet", self.buf[1:end].decode("latin-1")))
                self.buf = self.buf[end + 3:]
            else:
                self.buf = self.buf[1:]
        return events


class Relay:
    def __init__(self, gdb, qemu, wide):
        self.gdb, self.qemu, self.wide = gdb, qemu, wide
        self.pending = []  # one reply handler per packet sent to QEMU, in order

    def to_gdb(self, payload):
        self.gdb.sendall(frame(payload))

    def to_qemu(self, payload, handler):
        self.pending.append(handler)
        self.qemu.sendall(frame(payload))

    def from_gdb(self, payload):
        if payload == "D" or payload.startswith("D;"):
            return self.to_gdb("OK")  # QEMU stays stopped for the next gdb connection
        if self.wide:
            return self.to_qemu(payload, self.to_gdb)
        if payload.startswith("qXfer:features:read:target.xml:"):
            offset, length = (int(x, 16) for x in payload.rsplit(":", 1)[1].split(","))
            text = i386_description()
            chunk = text[offset:offset + length]
            return self.to_gdb(("l" if offset + length >= len(text) else "m") + chunk)
        if payload == "g":
            return self.to_qemu("g", lambda r: self.to_gdb(g64_to_i386(r)))
        if payload.startswith("G"):
            return self.to_qemu("g", lambda r: self.write_registers(register_writes(payload[1:], g64_to_i386(r))))
        if payload[:1] in ("p", "P"):
            return self.to_gdb("")  # gdb falls back to g and G
        return self.to_qemu(payload, self.to_gdb)

    def write_registers(self, writes):
        if not writes:
            return self.to_gdb("OK")
        replies = []

        def done(reply, last):
            replies.append(reply)
            if last:
                self.to_gdb("OK" if all(r == "OK" for r in replies) else next(r for r in replies if r != "OK"))
        for i, packet in enumerate(writes):
            self.to_qemu(packet, lambda reply, last=i == len(writes) - 1: done(reply, last))

    def from_qemu(self, payload):
        # Console output (monitor commands) comes as extra 'O' packets before the real reply.
        if payload.startswith("O") and payload != "OK":
            return self.to_gdb(payload)
        handler = self.pending.pop(0) if self.pending else self.to_gdb
        handler(payload)


def ask(sock, payload):
    sock.sendall(frame(payload))
    stream = Stream()
    while True:
        for kind, data in stream.feed(sock.recv(65536)):
            if kind == "packet":
                sock.sendall(b"+")
                return data


def no_delay(sock):
    """Packets go out at once: with Nagle's algorithm each small reply waited for the delayed
    acknowledgement of the one before (some 40 ms per memory read)."""
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)


def serve(listener, qemu):
    gdb, _ = listener.accept()
    no_delay(gdb)
    wide = (int.from_bytes(bytes.fromhex(ask(qemu, "g"))[EFER:EFER + 8], "little") & EFER_LMA) != 0
    # QEMU takes single-register writes (P) only from a client that read its description.
    ask(qemu, "qXfer:features:read:target.xml:0,ffb")
    relay, from_gdb, from_qemu = Relay(gdb, qemu, wide), Stream(), Stream()
    while True:
        ready, _, _ = select.select([gdb, qemu], [], [])
        for sock in ready:
            try:
                data = sock.recv(65536)
            except ConnectionResetError:
                data = b""
            if not data:
                if sock is qemu:
                    sys.exit(0)
                gdb.close()
                return  # gdb left; QEMU stays stopped until it reconnects
            stream = from_gdb if sock is gdb else from_qemu
            for kind, payload in stream.feed(data):
                if kind == "interrupt":
                    qemu.sendall(b"\x03")
                    continue
                sock.sendall(b"+")
                (relay.from_gdb if sock is gdb else relay.from_qemu)(payload)


def main():
    listen_port, qemu_port = int(sys.argv[1]), int(sys.argv[2])
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", listen_port))
    listener.listen(1)
    for _ in range(100):
        try:
            qemu = socket.create_connection(("127.0.0.1", qemu_port))
            no_delay(qemu)
            break
        except OSError:
            time.sleep(0.1)
    else:
        sys.exit("rsp_proxy: QEMU's gdbstub at port %d does not answer" % qemu_port)
    if len(sys.argv) > 3:
        open(sys.argv[3], "w").close()
    while True:
        serve(listener, qemu)


if __name__ == "__main__":
    main()
