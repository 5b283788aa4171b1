#!/usr/bin/env python3
"""Development stand-in for kelvra-server's /play/ route: serves the browser build at /play/ and
passes every other request on to a running kelvra-server, so the page and the game server share
one origin. Usage: serve-dev.py BUILD_APP_DIR SERVER_URL [PORT]   (PORT 0: any free one, printed)
"""
import http.client
import http.server
import os
import socketserver
import sys
import urllib.parse

APP_DIR, SERVER = sys.argv[1], urllib.parse.urlsplit(sys.argv[2])
PORT = int(sys.argv[3]) if len(sys.argv) > 3 else 0
TYPES = {'.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
         '.data': 'application/octet-stream'}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path.startswith('/play/'):
            return self.serve_file()
        self.forward()

    def do_POST(self):
        self.forward()

    def serve_file(self):
        name = urllib.parse.urlsplit(self.path).path[len('/play/'):] or 'index.html'
        path = os.path.realpath(os.path.join(APP_DIR, name))
        if not path.startswith(os.path.realpath(APP_DIR) + os.sep) or not os.path.isfile(path):
            self.send_error(404)
            return
        with open(path, 'rb') as f:
            body = f.read()
        self.send_response(200)
        self.send_header('Content-Type', TYPES.get(os.path.splitext(path)[1], 'application/octet-stream'))
        self.send_header('Content-Length', str(len(body)))
        self.send_header('Cache-Control', 'no-cache')
        self.end_headers()
        self.wfile.write(body)

    def forward(self):
        length = int(self.headers.get('Content-Length', 0))
        body = self.rfile.read(length) if length else None
        conn = http.client.HTTPConnection(SERVER.hostname, SERVER.port, timeout=30)
        headers = {k: v for k, v in self.headers.items() if k.lower() not in ('host', 'connection')}
        conn.request(self.command, self.path, body=body, headers=headers)
        reply = conn.getresponse()
        data = reply.read()
        self.send_response_only(reply.status)  # the server's own Date header, not a second one
        for k, v in reply.getheaders():
            if k.lower() not in ('transfer-encoding', 'connection', 'content-length'):
                self.send_header(k, v)
        self.send_header('Content-Length', str(len(data)))
        self.end_headers()
        self.wfile.write(data)
        conn.close()


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


with Server(('127.0.0.1', PORT), Handler) as s:
    print(s.server_address[1], flush=True)
    s.serve_forever()
