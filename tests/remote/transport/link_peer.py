#!/usr/bin/env python3
"""An independent link peer written with the Python standard library only.

    link_peer.py client PORT   links to a link server on 127.0.0.1:PORT, identifies itself,
                               asks to skip a track and expects one "pandoraStationsChanged"
                               answer with the stations "1"/"Jazz" and "2"/"Rock".
    link_peer.py server        serves on 127.0.0.1 (prints the port), waits for a link client
                               and its "requestBroadcast", answers it with "setVolume" 42, then
                               expects one "playPause" with an empty payload.

Each message is one XML property list dictionary {"action", "payload"} followed by CR LF.
Exits 0 when every check held, 1 with a line on stderr otherwise.
"""
import plistlib
import socket
import sys

TIMEOUT_S = 10


def frame(action, payload):
    return plistlib.dumps({"action": action, "payload": payload}, fmt=plistlib.FMT_XML) + b"\r\n"


class Reader:
    def __init__(self, sock):
        self.sock = sock
        self.buffer = b""

    def message(self):
        while b"\r\n" not in self.buffer:
            data = self.sock.recv(65536)
            if not data:
                raise RuntimeError("the connection closed before a whole message arrived")
            self.buffer += data
        line, self.buffer = self.buffer.split(b"\r\n", 1)
        value = plistlib.loads(line)
        if not isinstance(value, dict) or set(value) != {"action", "payload"}:
            raise RuntimeError("not a link message: %r" % (value,))
        if not isinstance(value["payload"], dict):
            raise RuntimeError("the payload is no dictionary: %r" % (value,))
        return value


def check(condition, what):
    if not condition:
        raise RuntimeError(what)


def run_client(port):
    sock = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT_S)
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    address = sock.getsockname()[0]
    sock.sendall(frame("requestBroadcast",
                       {"Iam": "trovinelk", "ClientAddress": address, "ClientName": "PyPeer"}))
    sock.sendall(frame("nextTrack", {}))
    message = Reader(sock).message()
    check(message["action"] == "pandoraStationsChanged", "unexpected answer %r" % (message,))
    check(message["payload"] == {"stations": [{"id": "1", "name": "Jazz"}, {"id": "2", "name": "Rock"}]},
          "unexpected stations %r" % (message["payload"],))


def run_server():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(1)
    listener.settimeout(TIMEOUT_S)
    print(listener.getsockname()[1], flush=True)
    sock, _ = listener.accept()
    sock.settimeout(TIMEOUT_S)
    reader = Reader(sock)
    request = reader.message()
    check(request["action"] == "requestBroadcast", "expected requestBroadcast, got %r" % (request,))
    check(request["payload"].get("ClientAddress") == "127.0.0.1", "ClientAddress %r" % (request["payload"],))
    sock.sendall(frame("setVolume", {"volume": 42}))
    command = reader.message()
    check(command == {"action": "playPause", "payload": {}}, "expected an empty playPause, got %r" % (command,))


def main():
    try:
        if len(sys.argv) == 3 and sys.argv[1] == "client":
            run_client(int(sys.argv[2]))
        elif len(sys.argv) == 2 and sys.argv[1] == "server":
            run_server()
        else:
            print(__doc__, file=sys.stderr)
            return 2
    except Exception as error:  # noqa: BLE001 - every failure is reported the same way
        print("link peer: %s" % error, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
