"""A loopback Hub for the live-sharing tests: on one 127.0.0.1 port it answers the HTTP calls the
program makes (health, sign-in and refresh, the shared projects, invites and the history) and
holds the live socket of each project, where a small sequencer numbers changes, acknowledges
them, rejects changes on a stale base, broadcasts them, relays presence and welcomes with a
snapshot or the changes missed. Stopping it drops every connection; starting it again on the
same port lets the clients catch up.

A participant may also join without a socket of its own (`Hub.attach`): the test then drives its
command driver and hands what it sends straight to the sequencer."""

from __future__ import annotations

import base64
import hashlib
import http.server
import json
import socket
import struct
import threading
import time
from dataclasses import dataclass, field
from urllib.parse import parse_qs, urlparse

GUID = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11"
FAR_FUTURE = "2099-01-01T00:00:00Z"


@dataclass
class Account:
    id: str
    name: str
    email: str
    token: str
    verified: bool | None = None  # sent as "emailVerified" when set
    roles: list[str] | None = None  # sent when set


@dataclass
class Project:
    id: str
    name: str
    owner: str
    members: dict[str, str] = field(default_factory=dict)  # account id to role
    seq: int = 0
    log: list[dict] = field(default_factory=list)  # {seq, change, author, at}
    snapshot: dict | None = None
    next_n: dict[str, int] = field(default_factory=dict)
    rejected: int = 0


class Peer:
    """One live connection: a real socket or a participant the test drives (its `inbox`)."""

    def __init__(self, hub: "Hub", project: Project, account: Account, sock: socket.socket | None):
        self.hub, self.project, self.account, self.sock = hub, project, account, sock
        self.inbox: list[dict] = []
        self.lock = threading.Lock()

    def send(self, message: dict) -> None:
        if self.sock is None:
            with self.lock:
                self.inbox.append(message)
            return
        data = json.dumps(message).encode()
        head = bytes([0x81])
        if len(data) < 126:
            head += bytes([len(data)])
        elif len(data) < 65536:
            head += bytes([126]) + struct.pack(">H", len(data))
        else:
            head += bytes([127]) + struct.pack(">Q", len(data))
        try:
            with self.lock:
                self.sock.sendall(head + data)
        except OSError:
            pass

    def take(self) -> list[dict]:
        with self.lock:
            taken, self.inbox = self.inbox, []
        return taken

    def close(self) -> None:
        if self.sock is not None:
            try:
                self.sock.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            self.sock.close()


class Hub:
    def __init__(self):
        self.lock = threading.RLock()
        self.accounts: dict[str, Account] = {}
        self.projects: dict[str, Project] = {}
        self.invites: dict[str, tuple[str, str]] = {}  # token to (project id, role)
        self.peers: list[Peer] = []
        self.server: http.server.ThreadingHTTPServer | None = None
        self.port = 0
        self.requests: list[tuple[str, str]] = []
        self.capabilities = ["accounts", "profiles", "shared_projects"]
        self.catalog = None  # a hub_catalog.Catalog answers the catalog, community and upload calls

    # ---- life

    def start(self) -> None:
        hub = self

        class Handler(_Handler):
            owner = hub

        Server = type("Server", (http.server.ThreadingHTTPServer,), {"allow_reuse_address": True, "daemon_threads": True})
        self.server = Server(("127.0.0.1", self.port), Handler)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self) -> None:
        """Stops answering and drops every live socket (participants without one stay)."""
        if self.server is not None:
            self.server.shutdown()
            self.server.server_close()
            self.server = None
        with self.lock:
            for peer in [p for p in self.peers if p.sock is not None]:
                peer.close()
                self.peers.remove(peer)

    @property
    def url(self) -> str:
        return f"http://127.0.0.1:{self.port}/v1"

    def account(self, email: str, name: str, verified: bool | None = None, roles: list[str] | None = None) -> Account:
        with self.lock:
            account = Account(f"acc-{len(self.accounts) + 1}", name, email, f"access-{len(self.accounts) + 1}", verified, roles)
            self.accounts[account.token] = account
            return account

    # ---- the sequencer

    def hello(self, peer: Peer, since: int) -> None:
        p = peer.project
        with self.lock:
            role = p.members.get(peer.account.id, "viewer")
            welcome: dict = {"type": "welcome", "role": role, "seq": p.seq, "nextN": p.next_n.get(peer.account.id, 0), "people": []}
            if since == 0 and p.seq > 0 and p.snapshot is not None:
                welcome["snapshot"] = p.snapshot
                since = p.snapshot["seq"]
            welcome["changes"] = [{"seq": c["seq"], "change": c["change"]} for c in p.log if c["seq"] > since]
            self.peers.append(peer)
            peer.send(welcome)

    def message(self, peer: Peer, m: dict) -> None:
        p = peer.project
        with self.lock:
            kind = m.get("type")
            if kind == "change":
                change = m["change"]
                n = change["id"]["n"]
                if p.members.get(peer.account.id) == "viewer":
                    peer.send({"type": "reject", "n": n, "reason": "read-only", "seq": p.seq})
                    return
                if change.get("base") != p.seq:
                    p.rejected += 1
                    peer.send({"type": "reject", "n": n, "reason": "stale", "seq": p.seq})
                    return
                p.seq += 1
                p.log.append({"seq": p.seq, "change": change, "author": peer.account.id, "at": int(time.time() * 1000)})
                p.next_n[peer.account.id] = max(p.next_n.get(peer.account.id, 0), n + 1)
                peer.send({"type": "ack", "n": n, "seq": p.seq})
                for other in self.peers:
                    if other is not peer and other.project is p:
                        other.send({"type": "change", "seq": p.seq, "change": change})
            elif kind == "snapshot":
                p.snapshot = {"seq": m["seq"], "data": m["data"]}
            elif kind == "presence":
                for other in self.peers:
                    if other is not peer and other.project is p:
                        other.send({"type": "presence", "author": peer.account.id, "data": m.get("data")})

    def leave(self, peer: Peer) -> None:
        with self.lock:
            if peer in self.peers:
                self.peers.remove(peer)
                for other in self.peers:
                    if other.project is peer.project:
                        other.send({"type": "presence", "author": peer.account.id, "data": None})

    def attach(self, project_id: str, account: Account, since: int = 0) -> Peer:
        """A participant without a socket: says hello, and what it is sent waits in its inbox."""
        peer = Peer(self, self.projects[project_id], account, None)
        self.hello(peer, since)
        return peer

    # ---- HTTP

    def answer(self, method: str, path: str, query: dict, body: dict | None, account: Account | None,
               key: str | None = None, raw: bytes = b""):
        self.requests.append((method, path))
        if path == "/v1/health":
            return 200, {"status": "ok", "apiVersion": 1, "capabilities": list(self.capabilities)}
        if self.catalog is not None and path not in ("/v1/auth/login", "/v1/auth/refresh"):
            answered = self.catalog.answer(method, path, query, body, account, key, raw)
            if answered is not None:
                return answered
        if path in ("/v1/auth/login", "/v1/auth/refresh"):
            with self.lock:
                found = None
                if path == "/v1/auth/login":
                    found = next((a for a in self.accounts.values() if a.email == (body or {}).get("email")), None)
                else:
                    token = (body or {}).get("refreshToken", "")
                    found = next((a for a in self.accounts.values() if "refresh-" + a.token == token), None)
            if found is None:
                return 401, {"error": {"code": "invalid_credentials", "message": "Wrong email or password."}}
            seen = {"id": found.id, "displayName": found.name}
            if found.verified is not None:
                seen["email"] = found.email
                seen["emailVerified"] = found.verified
            if found.roles is not None:
                seen["roles"] = found.roles
            return 200, {"account": seen, "accessToken": found.token,
                         "refreshToken": "refresh-" + found.token, "accessExpiresAt": FAR_FUTURE}
        if account is None:
            return 401, {"error": {"code": "unauthorized", "message": "Sign in first."}}
        with self.lock:
            if path == "/v1/projects" and method == "GET":
                return 200, {"items": [self._view(p, account) for p in self.projects.values() if account.id in p.members]}
            if path == "/v1/projects" and method == "POST":
                p = Project(f"prj-{len(self.projects) + 1}", (body or {}).get("name", ""), account.id, {account.id: "owner"})
                self.projects[p.id] = p
                return 201, self._view(p, account)
            if path == "/v1/invites/accept" and method == "POST":
                token = (body or {}).get("token", "")
                if token not in self.invites:
                    return 404, {"error": {"code": "not_found", "message": "That invite code isn't known."}}
                project_id, role = self.invites[token]
                p = self.projects[project_id]
                p.members.setdefault(account.id, role)
                return 200, self._view(p, account)
            parts = path.split("/")
            if len(parts) >= 4 and parts[1] == "v1" and parts[2] == "projects" and parts[3] in self.projects:
                p = self.projects[parts[3]]
                rest = parts[4:]
                if rest == ["invites"] and method == "POST":
                    token = f"inv-{p.id}-{len(self.invites) + 1}"
                    self.invites[token] = (p.id, (body or {}).get("role", "editor"))
                    return 201, {"token": token}
                if rest == ["history"] and method == "GET":
                    before = int(query["before"][0]) if "before" in query else p.seq + 1
                    items = [c for c in reversed(p.log) if c["seq"] < before][:50]
                    return 200, {"items": [{"seq": c["seq"], "author": c["author"], "authorName": self._name(c["author"]),
                                            "at": c["at"], "change": c["change"]} for c in items]}
        return 404, {"error": {"code": "not_found", "message": f"No {method} {path} here."}}

    def _view(self, p: Project, account: Account) -> dict:
        return {"id": p.id, "name": p.name, "role": p.members.get(account.id, "viewer")}

    def _name(self, account_id: str) -> str:
        return next((a.name for a in self.accounts.values() if a.id == account_id), "")

    def by_token(self, token: str) -> Account | None:
        with self.lock:
            return self.accounts.get(token)


class _Handler(http.server.BaseHTTPRequestHandler):
    owner: Hub
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _account(self) -> Account | None:
        auth = self.headers.get("Authorization", "")
        return self.owner.by_token(auth[7:]) if auth.startswith("Bearer ") else None

    def _reply(self, status: int, value) -> None:
        data = json.dumps(value).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def _serve(self, method: str) -> None:
        url = urlparse(self.path)
        if self.headers.get("Upgrade", "").lower() == "websocket":
            self._live(url.path)
            return
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length else b""
        try:
            body = json.loads(raw) if raw else None
        except ValueError:
            body = None
        key = self.headers.get("Idempotency-Key")
        status, value = self.owner.answer(method, url.path, parse_qs(url.query), body, self._account(), key, raw)
        self._reply(status, value)

    def do_GET(self):
        self._serve("GET")

    def do_POST(self):
        self._serve("POST")

    def do_PATCH(self):
        self._serve("PATCH")

    def do_PUT(self):
        self._serve("PUT")

    def do_DELETE(self):
        self._serve("DELETE")

    # ---- the live socket

    def _live(self, path: str) -> None:
        parts = path.split("/")
        offered = [p.strip() for p in self.headers.get("Sec-WebSocket-Protocol", "").split(",")]
        bearer = next((p[len("bearer."):] for p in offered if p.startswith("bearer.")), "")
        account = self.owner.by_token(bearer)
        project = self.owner.projects.get(parts[3]) if len(parts) == 5 and parts[4] == "live" else None
        if account is None or project is None or "tunvale.v1" not in offered or account.id not in project.members:
            self._reply(403, {"error": {"code": "forbidden", "message": "Not yours."}})
            return
        key = self.headers.get("Sec-WebSocket-Key", "")
        accept = base64.b64encode(hashlib.sha1((key + GUID).encode()).digest()).decode()
        self.send_response(101)
        self.send_header("Upgrade", "websocket")
        self.send_header("Connection", "Upgrade")
        self.send_header("Sec-WebSocket-Accept", accept)
        self.send_header("Sec-WebSocket-Protocol", "tunvale.v1")
        self.end_headers()
        self.wfile.flush()
        peer = Peer(self.owner, project, account, self.connection)
        self.close_connection = True
        try:
            while True:
                frame = self._frame()
                if frame is None:
                    break
                opcode, data = frame
                if opcode == 8:
                    break
                if opcode == 9:
                    continue
                if opcode != 1:
                    continue
                try:
                    message = json.loads(data)
                except ValueError:
                    continue
                if not isinstance(message, dict):
                    continue
                if message.get("type") == "hello":
                    self.owner.hello(peer, int(message.get("since", 0)))
                else:
                    self.owner.message(peer, message)
        finally:
            self.owner.leave(peer)
            peer.close()

    def _exact(self, n: int) -> bytes | None:
        data = b""
        while len(data) < n:
            try:
                chunk = self.rfile.read(n - len(data))
            except OSError:
                return None
            if not chunk:
                return None
            data += chunk
        return data

    def _frame(self) -> tuple[int, bytes] | None:
        head = self._exact(2)
        if head is None:
            return None
        opcode, length = head[0] & 0x0F, head[1] & 0x7F
        if length == 126:
            more = self._exact(2)
            if more is None:
                return None
            length = struct.unpack(">H", more)[0]
        elif length == 127:
            more = self._exact(8)
            if more is None:
                return None
            length = struct.unpack(">Q", more)[0]
        mask = self._exact(4) if head[1] & 0x80 else b"\0\0\0\0"
        payload = self._exact(length) if length else b""
        if mask is None or payload is None:
            return None
        return opcode, bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
