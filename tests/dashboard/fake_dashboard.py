#!/usr/bin/env python3
"""A fake cloud dashboard for the pull tests: HTTPS on 127.0.0.1 with the test's
certificate, answering the device requests from a scenario file that the test may
rewrite between pulls, and logging every request as one JSON line. A reply given as
a list answers the first request to its route with the first entry, the next with
the next, and every later one with the last."""
import http.server
import json
import ssl
import sys
import threading
import time
import urllib.parse


def main():
    cert, key, scenario_path, log_path, port_path = sys.argv[1:6]

    seen = {}
    seen_lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        disable_nagle_algorithm = True

        def log_message(self, *args):
            pass

        def answer(self, method):
            with open(scenario_path) as f:
                scenario = json.load(f)
            url = urllib.parse.urlsplit(self.path)
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length).decode() if length else ""
            with open(log_path, "a") as log:
                log.write(json.dumps({"method": method, "path": url.path, "rawPath": self.path,
                                      "query": url.query,
                                      "authorization": self.headers.get("Authorization"),
                                      "contentType": self.headers.get("Content-Type"),
                                      "body": body}) + "\n")
            key = method + " " + url.path
            reply = scenario.get("replies", {}).get(key)
            if isinstance(reply, list):
                with seen_lock:
                    index = seen.get(key, 0)
                    seen[key] = index + 1
                reply = reply[min(index, len(reply) - 1)]
            prefix = "/v1/device/presentations/"
            if reply is None and method == "GET" and url.path.startswith(prefix):
                pid = urllib.parse.unquote(url.path[len(prefix):])
                content = scenario.get("contents", {}).get(pid)
                if content is None:
                    reply = {"status": 404, "body": ""}
                else:
                    reply = {"status": 200, "json": {"presentation": content}}
            if reply is None:
                reply = {"status": 404, "body": "no route " + key}
            time.sleep(reply.get("delay", 0))
            data = json.dumps(reply["json"]) if "json" in reply else reply.get("body", "")
            data = data.encode()
            self.send_response(reply["status"])
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def do_GET(self):
            self.answer("GET")

        def do_POST(self):
            self.answer("POST")

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(port_path + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    import os
    os.rename(port_path + ".tmp", port_path)
    server.serve_forever()


if __name__ == "__main__":
    main()
