# A stand-in for the assistant's model server. It follows the script in its model file (JSON):
#   "health_delay": seconds of 503 from /health before 200 (none: 200 at once; a large number: never)
#   "exit": leave at once with this status; "signal": end by this signal instead
#   "chat": {"status", "body", "delay"} for POST /v1/chat/completions
# Each start appends a line to "starts.log" beside the program: its pid, argv, folder and
# LD_LIBRARY_PATH; each chat request's body is appended to "chats.log".
import json, os, signal, sys, time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

here = os.path.dirname(os.path.abspath(sys.argv[0]))
args = sys.argv[1:]
model = args[args.index("-m") + 1]
port = int(args[args.index("--port") + 1])
with open(model) as f:
    script = json.load(f)
with open(os.path.join(here, "starts.log"), "a") as log:
    log.write(json.dumps({"pid": os.getpid(), "argv": sys.argv, "cwd": os.getcwd(),
                          "ld": os.environ.get("LD_LIBRARY_PATH")}) + "\n")
if "exit" in script:
    sys.exit(script["exit"])
if "signal" in script:
    os.kill(os.getpid(), script["signal"])
begun = time.monotonic()


class Handler(BaseHTTPRequestHandler):
    def log_message(self, *a):
        pass

    def answer(self, status, body):
        data = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        if self.path != "/health":
            return self.answer(404, "{}")
        ready = time.monotonic() - begun >= script.get("health_delay", 0)
        self.answer(200 if ready else 503, '{"status":"ok"}' if ready else '{"status":"loading"}')

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with open(os.path.join(here, "chats.log"), "a") as log:
            log.write(json.dumps({"type": self.headers.get("Content-Type"), "body": body.decode()}) + "\n")
        chat = script.get("chat", {})
        time.sleep(chat.get("delay", 0))
        self.answer(chat.get("status", 200), chat.get("body", "{}"))


ThreadingHTTPServer(("127.0.0.1", port), Handler).serve_forever()
