#!/usr/bin/env python3
"""The online sample's game server: answers each hello (message 1: a name) with a welcome
(message 2: a text, and how many hellos this run of the server has heard).

Usage: python3 server.py [PORT]   (default 7000; 0 picks a free one; standard library only)
"""
import socket
import struct
import sys
import threading

HELLO, WELCOME = 1, 2
hellos = 0
lock = threading.Lock()


def read_exactly(connection, count):
    data = b""
    while len(data) < count:
        chunk = connection.recv(count - len(data))
        if not chunk:
            return None
        data += chunk
    return data


def string_field(text):
    data = text.encode("utf-8")
    return struct.pack(">H", len(data)) + data


def send(connection, msg_id, fields):
    body = struct.pack(">h", msg_id) + fields
    connection.sendall(struct.pack(">H", len(body)) + body)


def serve(connection):
    global hellos
    with connection:
        while True:
            head = read_exactly(connection, 2)
            body = head and read_exactly(connection, struct.unpack(">H", head)[0])
            if not body or len(body) < 2:
                return
            msg_id = struct.unpack(">h", body[:2])[0]
            if msg_id == HELLO:
                length = struct.unpack(">H", body[2:4])[0]
                name = body[4:4 + length].decode("utf-8", "replace")
                with lock:
                    hellos += 1
                    count = hellos
                print("hello from", name, flush=True)
                send(connection, WELCOME,
                     string_field("Welcome, " + name) + struct.pack(">i", count))


def main():
    port = int(sys.argv[1]) if len(sys.argv) > 1 else 7000
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", port))
    listener.listen()
    print("listening on 127.0.0.1:%d" % listener.getsockname()[1], flush=True)
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=serve, args=(connection,), daemon=True).start()


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
