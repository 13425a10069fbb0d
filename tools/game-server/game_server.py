#!/usr/bin/env python3
"""A small game server for the client's network tests and for local play.

It speaks the server message format: each message is a frame of a 2-byte big-endian body
length followed by the body; a body starts with a signed 16-bit big-endian message id and
continues with untagged fields (byte, bool, short, int, long, float, string), all
big-endian. Strings are a 2-byte length and that many bytes.

It listens on the loopback address (port 0 picks a free port) and prints "PORT <n>" on its
standard output. Every received message is checked (a message id of 0 or less, or a body
too short to hold an id, is a violation and is printed as "VIOLATION ...") and then
answered:
  - id 2001 (one field of every type, in the order byte, bool, short, int, long, float,
    string) is decoded, printed as "RECV 2001 <fields>", and answered with id 2002 holding
    the same values encoded again;
  - every other id is printed as "RECV <id> <body length>" and echoed back unchanged.

Commands, one per line on standard input, act on the newest connection; each is
acknowledged with "OK <command>" once done ("ERR <command>..." for an unknown command, or
when no client is connected):
  fixture              the message id 1001, int 7, "abc", true, long -2
  split <n>            the fixture frame cut into n writes
  merged <n>           n messages (id 1200, int 0..n-1) in one write
  sequence <n>         n messages (id 1200, int 0..n-1), one write each
  big                  id 3001 with a string filling a 65535-byte body
  empty                a frame with a 0-byte body
  one                  a frame with a 1-byte body
  negative             id -5 with int 9
  unknown              id 7777 with int 1
  oversize             a 70000-byte body sent behind the length 70000 mod 65536
  truncated-field      id 1001 whose int field stops after two of its bytes
  string-beyond        id 1001, int 7, then a string claiming 500 bytes but holding 3
  truncated-frame      a frame announcing 100 bytes, 50 of them, then the server closes
  truncated-id         a frame announcing 10 bytes, 1 of them, then the server closes
  close                the server closes the connection
  stats                prints "STATS frames=<received> violations=<count>"
  quit                 stops the server
  help                 lists these commands
A command whose arguments are not what it takes is answered "ERR <command>: usage: ...".
Standard library only.
"""

import argparse
import socket
import struct
import sys
import threading
import time


def encode_fields(fields):
    """Encodes (type, value) pairs into body bytes."""
    out = bytearray()
    for kind, value in fields:
        if kind == "byte":
            out += struct.pack(">b", value)
        elif kind == "bool":
            out += b"\x01" if value else b"\x00"
        elif kind == "short":
            out += struct.pack(">h", value)
        elif kind == "int":
            out += struct.pack(">i", value)
        elif kind == "long":
            out += struct.pack(">q", value)
        elif kind == "float":
            out += struct.pack(">f", value)
        elif kind == "string":
            data = value.encode("utf-8") if isinstance(value, str) else bytes(value)
            out += struct.pack(">H", len(data)) + data
        else:
            raise ValueError("unknown field type " + kind)
    return bytes(out)


def message(msg_id, fields=()):
    return struct.pack(">h", msg_id) + encode_fields(fields)


def frame(body):
    return struct.pack(">H", len(body) & 0xFFFF) + body


class Reader:
    """Takes fields from a body in order; raises ValueError when one runs past the end."""

    def __init__(self, body):
        self.body = body
        self.at = 0

    def take(self, count):
        if self.at + count > len(self.body):
            raise ValueError("field of %d bytes at %d passes the end (%d)"
                             % (count, self.at, len(self.body)))
        data = self.body[self.at:self.at + count]
        self.at += count
        return data

    def unpack(self, fmt):
        return struct.unpack(fmt, self.take(struct.calcsize(fmt)))[0]

    def string(self):
        return self.take(self.unpack(">H"))


ALL_TYPES = ["byte", "bool", "short", "int", "long", "float", "string"]


def decode_all_types(body):
    reader = Reader(body)
    reader.unpack(">h")
    values = [
        reader.unpack(">b"),
        reader.take(1)[0] != 0,
        reader.unpack(">h"),
        reader.unpack(">i"),
        reader.unpack(">q"),
        reader.unpack(">f"),
        reader.string(),
    ]
    if reader.at != len(body):
        raise ValueError("%d bytes left over" % (len(body) - reader.at))
    return values


def describe(values):
    byte, flag, short, integer, long_value, number, text = values
    return "byte=%d bool=%d short=%d int=%d long=%d float=%r string=%s" % (
        byte, int(flag), short, integer, long_value, number, text.hex())


# The commands as the text above lists them: (usage, what it does), for "help" and the
# argument checks.
COMMANDS = [(line[2:23].strip(), line[23:].strip())
            for line in __doc__.split("acknowledged with")[1].splitlines()
            if line.startswith("  ") and not line.startswith("   ")]


FIXTURE = message(1001, [("int", 7), ("string", "abc"), ("bool", True), ("long", -2)])


class Server:
    def __init__(self, host, port):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind((host, port))
        self.listener.listen(8)
        self.port = self.listener.getsockname()[1]
        self.lock = threading.Lock()
        self.output = threading.Lock()
        self.connection = None
        self.connections = 0
        self.frames = 0
        self.violations = 0
        self.running = True

    def say(self, line):
        with self.output:
            sys.stdout.write(line + "\n")
            sys.stdout.flush()

    def accept_loop(self):
        while self.running:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            with self.lock:
                self.connections += 1
                number = self.connections
                self.connection = connection
            self.say("CONNECTED %d" % number)
            threading.Thread(target=self.read_loop, args=(connection, number),
                             daemon=True).start()

    def read_loop(self, connection, number):
        pending = b""
        while True:
            try:
                data = connection.recv(65536)
            except OSError:
                data = b""
            if not data:
                break
            pending += data
            while len(pending) >= 2:
                length = struct.unpack(">H", pending[:2])[0]
                if len(pending) < 2 + length:
                    break
                body = pending[2:2 + length]
                pending = pending[2 + length:]
                self.on_message(connection, body)
        self.say("DISCONNECTED %d" % number)
        with self.lock:
            if self.connection is connection:
                self.connection = None
        connection.close()

    def on_message(self, connection, body):
        with self.lock:
            self.frames += 1
        if len(body) < 2:
            with self.lock:
                self.violations += 1
            self.say("VIOLATION body of %d bytes" % len(body))
            return
        msg_id = struct.unpack(">h", body[:2])[0]
        if msg_id <= 0:
            with self.lock:
                self.violations += 1
            self.say("VIOLATION id=%d" % msg_id)
            return
        if msg_id == 2001:
            try:
                values = decode_all_types(body)
            except (ValueError, struct.error) as error:
                with self.lock:
                    self.violations += 1
                self.say("VIOLATION 2001 %s" % error)
                return
            self.say("RECV 2001 " + describe(values))
            reply = message(2002, list(zip(ALL_TYPES, values)))
            self.write(connection, frame(reply))
        else:
            self.say("RECV %d %d" % (msg_id, len(body)))
            self.write(connection, frame(body))

    def write(self, connection, data, pieces=1):
        if connection is None:
            return False
        pieces = max(1, pieces)
        step = max(1, (len(data) + pieces - 1) // pieces)
        try:
            for start in range(0, len(data), step):
                connection.sendall(data[start:start + step])
                if pieces > 1:
                    time.sleep(0.02)
        except OSError:
            return False
        return True

    def command(self, line):
        words = line.split()
        if not words:
            return
        name, args = words[0], words[1:]
        if name == "help":
            for usage, what in COMMANDS:
                self.say("  %-20s %s" % (usage, what))
            self.say("OK " + line)
            return
        usage = next((u for u, _ in COMMANDS if u.split()[0] == name), None)
        if usage is None:
            self.say("ERR " + line)
            return
        counted = len(usage.split()) > 1
        if len(args) != (1 if counted else 0) or (counted and not args[0].isdigit()):
            self.say("ERR %s: usage: %s" % (line, usage))
            return
        count = int(args[0]) if counted else 0
        with self.lock:
            connection = self.connection
        if connection is None and name not in ("stats", "quit"):
            self.say("ERR %s: no connection" % line)
            return
        sequence = lambda n: b"".join(frame(message(1200, [("int", i)])) for i in range(n))
        if name == "fixture":
            self.write(connection, frame(FIXTURE))
        elif name == "split":
            self.write(connection, frame(FIXTURE), pieces=count)
        elif name == "merged":
            self.write(connection, sequence(count))
        elif name == "sequence":
            for i in range(count):
                self.write(connection, frame(message(1200, [("int", i)])))
        elif name == "big":
            self.write(connection, frame(message(3001, [("string", "b" * 65531)])))
        elif name == "empty":
            self.write(connection, frame(b""))
        elif name == "one":
            self.write(connection, frame(b"\x07"))
        elif name == "negative":
            self.write(connection, frame(message(-5, [("int", 9)])))
        elif name == "unknown":
            self.write(connection, frame(message(7777, [("int", 1)])))
        elif name == "oversize":
            body = message(3002, [("string", "o" * 65531)]) + b"\x00" * (70000 - 65535)
            self.write(connection, frame(body))
        elif name == "truncated-field":
            self.write(connection, frame(struct.pack(">h", 1001) + b"\x00\x00"))
        elif name == "string-beyond":
            body = message(1001, [("int", 7)]) + struct.pack(">H", 500) + b"abc"
            self.write(connection, frame(body))
        elif name == "truncated-frame":
            self.write(connection, struct.pack(">H", 100) + b"\x01" * 50)
            time.sleep(0.05)
            self.close(connection)
        elif name == "truncated-id":
            self.write(connection, struct.pack(">H", 10) + b"\x01")
            time.sleep(0.05)
            self.close(connection)
        elif name == "close":
            self.close(connection)
        elif name == "stats":
            with self.lock:
                self.say("STATS frames=%d violations=%d" % (self.frames, self.violations))
        elif name == "quit":
            self.running = False
        self.say("OK " + line)

    def close(self, connection):
        if connection is None:
            return
        try:
            connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    options = parser.parse_args()

    server = Server(options.host, options.port)
    server.say("PORT %d" % server.port)
    threading.Thread(target=server.accept_loop, daemon=True).start()
    for line in sys.stdin:
        server.command(line.strip())
        if not server.running:
            break
    server.running = False
    server.listener.close()


if __name__ == "__main__":
    main()
