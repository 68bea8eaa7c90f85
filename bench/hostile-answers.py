#!/usr/bin/env python3
"""Loopback server for bench/diagnose-bench.sh: every outside source of a diagnosis under one
origin (path prefix = the Endpoints name), with small real-looking answers, except the one that the
mode makes hostile (64 MiB, or a 60 MiB trace value).

    hostile-answers.py MODE PORT_FILE

Modes: normal, feed (Google Cloud incidents: [{},{},...]), feed-values (the same in 16 MiB, within
the feed's byte bound, past its value bound), trace (ip=<60 MiB of digits>), ip (IP services:
{"a":[{},{},...]}), bench (benchmark page: records repeated), bench-page (the same in 15 MiB,
within the page's byte bound), latency (connectivity check with a 64 MiB body). The port is
written to PORT_FILE once it listens."""
import http.server
import sys

MIB = 1024 * 1024
mode, port_file = sys.argv[1], sys.argv[2]
ip = "203.0.113.7"
trace = b"fl=1\nh=x\nip=" + ip.encode() + b"\nts=1.0\ncolo=nrt\nhttp=http/2\nloc=jp\ntls=TLSv1.3\nwarp=off\n"
risk = (b'{"ip":"203.0.113.7","isp":{"asn":"AS2516","org":"KDDI","isp":"KDDI"},'
        b'"risk":{"risk_score":3,"is_vpn":false,"is_proxy":false,"is_datacenter":false}}')
record = b'{\\"model\\":\\"gpt-5\\",\\"displayName\\":\\"GPT-5\\",\\"provider\\":\\"openai\\",\\"score\\":88}'
answers = {
    "/chatgptWeb/cdn-cgi/trace": (200, trace),
    "/claudeWeb/cdn-cgi/trace": (200, trace),
    "/cloudflareResolver/cdn-cgi/trace": (200, trace),
    "/cloudflareWeb/cdn-cgi/trace": (200, trace),
    "/googleConnectivity/generate_204": (204, b""),
    "/googleCloudStatus/incidents.json": (200, b'[{"service_name":"Cloud SQL","end":"2025-01-01"}]'),
    "/ipRiskSecondary/" + ip: (200, risk),
    "/ipGeoPrimary/" + ip: (200, b'{"ip":"203.0.113.7","connection":{"asn":2516,"org":"KDDI"}}'),
    "/ipGeoFallback/" + ip + "/json": (200, b'{"ip":"203.0.113.7","org":"AS2516 KDDI"}'),
    "/benchmarkSite/": (200, b"<script>self.__next_f.push([1,\"" + record + b"\"])</script>"),
}

def repeated(head, unit, tail, size):
    return head + unit * ((size - len(head) - len(tail)) // len(unit)) + tail

if mode in ("feed", "feed-values"):
    size = 64 * MIB if mode == "feed" else 16 * MIB
    answers["/googleCloudStatus/incidents.json"] = (200, repeated(b"[", b"{},", b"{}]", size))
elif mode == "trace":
    body = b"ip=" + b"7" * (60 * MIB) + b"\nloc=JP\n"
    for name in ("chatgptWeb", "claudeWeb", "cloudflareResolver", "cloudflareWeb"):
        answers["/" + name + "/cdn-cgi/trace"] = (200, body)
elif mode == "ip":
    body = repeated(b'{"a":[', b"{},", b"{}]}", 64 * MIB)
    for path in [p for p in answers if p.startswith("/ip")]:
        answers[path] = (200, body)
elif mode in ("bench", "bench-page"):
    size = 64 * MIB if mode == "bench" else 15 * MIB
    answers["/benchmarkSite/"] = (200, repeated(b"<p>", record + b" ", b"</p>", size))
elif mode == "latency":
    answers["/googleConnectivity/generate_204"] = (200, b"x" * (64 * MIB))
elif mode != "normal":
    sys.exit("unknown mode " + mode)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        status, body = answers.get(self.path.split("?")[0], (404, b'{"error":"not found"}'))
        try:
            self.send_response(status)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Content-Type", "text/plain; charset=utf-8")
            self.end_headers()
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
with open(port_file, "w") as f:
    f.write(str(server.server_address[1]))
server.serve_forever()
