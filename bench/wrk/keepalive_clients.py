#!/usr/bin/env python3
"""N keep-alive clients, each asking for the configuration document again and again for a few
seconds; prints how many got their first reply within the first second, and at all.
    keepalive_clients.py PORT [CLIENTS] [SECONDS]"""
import socket
import sys
import threading
import time

port = int(sys.argv[1])
clients = int(sys.argv[2]) if len(sys.argv) > 2 else 256
seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 5
request = b"GET /Game/KelvraMatch/GameConfigData.json HTTP/1.1\r\nHost: bench\r\n\r\n"
first = [None] * clients
replies = [0] * clients
go = threading.Event()


def client(i):
    s = socket.create_connection(("127.0.0.1", port))
    s.settimeout(seconds + 5)
    go.wait()
    start = time.monotonic()
    buf = b""
    try:
        while time.monotonic() - start < seconds:
            s.sendall(request)
            while True:  # one whole reply: head, then Content-Length bytes
                head = buf.find(b"\r\n\r\n")
                if head >= 0:
                    length = 0
                    for line in buf[:head].split(b"\r\n"):
                        if line.lower().startswith(b"content-length:"):
                            length = int(line.split(b":")[1])
                    if len(buf) >= head + 4 + length:
                        buf = buf[head + 4 + length:]
                        break
                chunk = s.recv(65536)
                if not chunk:
                    return
                buf += chunk
            if first[i] is None:
                first[i] = time.monotonic() - start
            replies[i] += 1
    except OSError:
        pass
    finally:
        s.close()


threads = [threading.Thread(target=client, args=(i,)) for i in range(clients)]
for t in threads:
    t.start()
time.sleep(0.5)  # every connection is open before the clock starts
go.set()
for t in threads:
    t.join()
answered = [f for f in first if f is not None]
print(f"{clients} keep-alive clients for {seconds:g} s: {sum(1 for f in answered if f <= 1.0)} answered within "
      f"the first second, {len(answered)} at all, slowest first reply "
      f"{max(answered) * 1000 if answered else float('nan'):.0f} ms, {sum(replies)} replies")
