#!/usr/bin/env python3
"""A local update server for the update tests.

Usage: update_server.py FOLDER

Makes a throwaway certificate authority and a server certificate for the names updates.test,
mirror.test and localhost in FOLDER, then serves HTTPS on 127.0.0.1 and an HTTP proxy that tunnels
CONNECT requests for any host to that server, so that clients reach "https://updates.test/..." without
a port. Prints one JSON line {"proxy": PORT, "https": PORT, "ca": PATH} when ready and runs until its
standard input closes.

Answers come from FOLDER/routes.json, read on every request:
  {"<host>": {"<path with query>": ROUTE}}   ROUTE keys:
    "file": name of a file in FOLDER to send
    "auth": the exact Authorization header required (else 401)
    "redirect": a Location to answer with "status" (default 302)
    "status": the status of the answer
    "zeros": send this many zero bytes; with "announce": false no Content-Length is sent
    "hang": accept the request and never answer
Every request is appended to FOLDER/requests.jsonl as {"host", "path", "authorization"}.
"""
import http.server
import json
import os
import select
import socket
import socketserver
import ssl
import subprocess
import sys
import threading

FOLDER = sys.argv[1]
LOG_LOCK = threading.Lock()
STOP = threading.Event()


def make_certificates():
    def openssl(*arguments):
        subprocess.run(["openssl", *arguments], check=True, cwd=FOLDER,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Brimlow test CA",
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=updates.test")
    with open(os.path.join(FOLDER, "server.ext"), "w") as extensions:
        extensions.write("subjectAltName=DNS:updates.test,DNS:mirror.test,DNS:localhost,IP:127.0.0.1\n"
                         "basicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", "server.pem", "-days", "2", "-extfile", "server.ext")


def routes():
    try:
        with open(os.path.join(FOLDER, "routes.json")) as file:
            return json.load(file)
    except FileNotFoundError:
        return {}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *arguments):
        pass

    def do_GET(self):
        host = (self.headers.get("Host") or "").split(":")[0]
        authorization = self.headers.get("Authorization")
        with LOG_LOCK, open(os.path.join(FOLDER, "requests.jsonl"), "a") as log:
            log.write(json.dumps({"host": host, "path": self.path, "authorization": authorization}) + "\n")
        route = routes().get(host, {}).get(self.path)
        if route is None:
            return self.answer(404, b"not found")
        if "auth" in route and authorization != route["auth"]:
            return self.answer(401, b"credentials needed", [("WWW-Authenticate", 'Basic realm="testing"')])
        if route.get("hang"):
            STOP.wait()
            return
        if "redirect" in route:
            return self.answer(route.get("status", 302), b"", [("Location", route["redirect"])])
        if "zeros" in route:
            return self.send_zeros(route["zeros"], route.get("announce", True))
        with open(os.path.join(FOLDER, route["file"]), "rb") as file:
            self.answer(route.get("status", 200), file.read())

    def answer(self, status, body, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def send_zeros(self, count, announce):
        self.send_response(200)
        if announce:
            self.send_header("Content-Length", str(count))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        chunk = bytes(65536)
        try:
            while count > 0:
                self.wfile.write(chunk[:min(count, len(chunk))])
                count -= len(chunk)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass


class TlsServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # clients that cut a transfer short are part of the tests

    def __init__(self):
        super().__init__(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(FOLDER, "server.pem"), os.path.join(FOLDER, "server.key"))
        context.set_alpn_protocols(["http/1.1"])
        self.context = context

    def get_request(self):
        connection, address = self.socket.accept()
        return connection, address

    def finish_request(self, request, client_address):
        try:
            wrapped = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            request.close()
            return
        super().finish_request(wrapped, client_address)


class Tunnel(socketserver.BaseRequestHandler):
    def handle(self):
        head = b""
        while b"\r\n\r\n" not in head:
            data = self.request.recv(4096)
            if not data:
                return
            head += data
        if not head.startswith(b"CONNECT "):
            self.request.sendall(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
            return
        upstream = socket.create_connection(("127.0.0.1", self.server.https_port))
        self.request.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
        sockets = [self.request, upstream]
        try:
            while True:
                readable, _, _ = select.select(sockets, [], [], 1.0)
                if STOP.is_set():
                    return
                for source in readable:
                    data = source.recv(65536)
                    if not data:
                        return
                    (upstream if source is self.request else self.request).sendall(data)
        except OSError:
            pass
        finally:
            upstream.close()


class Proxy(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass


def main():
    make_certificates()
    https = TlsServer()
    proxy = Proxy(("127.0.0.1", 0), Tunnel)
    proxy.https_port = https.server_address[1]
    for server in (https, proxy):
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print(json.dumps({"proxy": proxy.server_address[1], "https": https.server_address[1],
                      "ca": os.path.join(FOLDER, "ca.pem")}), flush=True)
    sys.stdin.read()
    STOP.set()
    os._exit(0)


if __name__ == "__main__":
    main()
