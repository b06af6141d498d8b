# Opens COUNT plain TCP connections to 127.0.0.1:PORT and holds them, sending nothing. Once EXPECTED of them
# have been closed by the other end (or 20 seconds have passed), it waits a little longer for more to close,
# prints "closed N open M" and holds the open ones until its standard input closes.
#   connection_hog.py PORT COUNT EXPECTED
import select
import socket
import sys
import time

port, count, expected = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
sockets = [socket.create_connection(("127.0.0.1", port)) for _ in range(count)]
closed = set()
deadline = time.time() + 20
settled = None
while time.time() < deadline:
    if settled is None and len(closed) >= expected:
        settled = time.time() + 1.5
    if settled is not None and time.time() > settled:
        break
    ready, _, _ = select.select([s for s in sockets if s not in closed], [], [], 0.1)
    for s in ready:
        try:
            data = s.recv(1)
        except OSError:
            data = b""
        if not data:
            closed.add(s)
print("closed %d open %d" % (len(closed), count - len(closed)), flush=True)
sys.stdin.read()
