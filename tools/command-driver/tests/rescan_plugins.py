# rescan_plugins the way the front end reaches it, over a small tree of links: LV2_PATH and
# VST_PATH name the tree's folders, and the driver runs in a mount namespace of its own in which the
# system's plug-in folders are empty (each one first bound below the scratch folder, where the
# tree's links point), so that only the tree is scanned. The driver prints one "plugins-scan"
# event per file as it starts on it ("done" the files before it, from 0, of "total"), then
# "plugins-changed" carrying the
# PluginList, then the answer, that same list; plugin_list then gives it again.
#
# Arguments: the command-driver program and a scratch folder. Exit status 77 (skipped) without
# eg-amp and DPF's 3BandEQ, or where no mount namespace can be made.
import json
import os
import shutil
import subprocess
import sys

SKIP = 77
SYSTEM_FOLDERS = ["/usr/lib/vst3", "/usr/local/lib/vst3", "/usr/lib/clap", "/usr/lib/lv2", "/usr/local/lib/lv2",
                  "/usr/lib/vst", "/usr/local/lib/vst", "/usr/lib/lxvst", "/usr/local/lib/lxvst"]

# Where each plug-in sits below the system folders, where its link goes in the tree, and what the
# list must say of it (format, cid, name, kind). The LSP plug-in is optional.
PLUGINS = [
    ("/usr/lib/lv2/eg-amp.lv2", "lv2/eg-amp.lv2", ("lv2", "http://lv2plug.in/plugins/eg-amp", "Simple Amplifier", "effect"), True),
    ("/usr/lib/lv2/3BandEQ.lv2", "lv2/deeper/3BandEQ.lv2",
     ("lv2", "http://distrho.sf.net/plugins/3BandEQ", "3 Band EQ", "effect"), True),
    ("/usr/lib/vst/3BandEQ-vst.so", "vst/3BandEQ-vst.so", ("vst2", "44334551", "3BandEQ", "effect"), True),
    ("/usr/lib/vst/lsp-plugins/compressor-mono.so", "vst/lsp/compressor-mono.so",
     ("vst2", "62677379", "LSP Compressor Mono [VST]", "effect"), False),
]

# Binds every system plug-in folder below $1/real, covers it with an empty tmpfs, then runs the
# rest of the arguments.
HIDE = """set -e
real=$1; shift
for folder in %s; do
  if [ -d "$folder" ]; then
    mkdir -p "$real$folder"
    mount --bind "$folder" "$real$folder"
    mount -t tmpfs tmpfs "$folder"
  fi
done
exec "$@"
""" % " ".join(SYSTEM_FOLDERS)


def fail(*what):
    print(*what)
    return 1


def main(driver, scratch):
    for target, _, _, needed in PLUGINS:
        if needed and not os.path.exists(target):
            print(target, "is not installed")
            return SKIP
    if shutil.which("unshare") is None or subprocess.run(["unshare", "-rm", "true"], capture_output=True).returncode != 0:
        print("no mount namespace can be made here")
        return SKIP
    shutil.rmtree(scratch, ignore_errors=True)
    real, tree, home = (os.path.join(scratch, name) for name in ("real", "tree", "home"))
    os.makedirs(real)
    expected = {}
    for target, link, listed, _ in PLUGINS:
        if not os.path.exists(target):
            continue
        path = os.path.join(tree, link)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        os.symlink(real + target, path)
        expected[path] = listed
    # A text file with a VST2 name is scanned and holds no plug-in.
    with open(os.path.join(tree, "vst", "x.so"), "w") as text:
        text.write("not a library\n")

    env = dict(os.environ, HOME=home, XDG_DATA_HOME=f"{home}/data", XDG_STATE_HOME=f"{home}/state",
               XDG_CACHE_HOME=f"{home}/cache", XDG_CONFIG_HOME=f"{home}/config",
               LV2_PATH=os.path.join(tree, "lv2"), VST_PATH=os.path.join(tree, "vst"))
    for name in ["VST3_PATH", "CLAP_PATH"]:
        env.pop(name, None)
    lines = [{"cmd": "rescan_plugins", "args": {}}, {"cmd": "plugin_list", "args": {}}]
    run = subprocess.run(["unshare", "-rm", "sh", "-c", HIDE, "hide", real, driver],
                         input="".join(json.dumps(l) + "\n" for l in lines), env=env, capture_output=True, text=True,
                         timeout=240)
    if run.returncode != 0:
        return fail("the driver ended with", run.returncode, run.stderr)
    out = [json.loads(line) for line in run.stdout.splitlines()]

    # Up to the first answer: the progress events, then plugins-changed.
    first = next((i for i, line in enumerate(out) if "event" not in line), None)
    if first is None or len(out) != first + 2 or "event" in out[first + 1]:
        return fail("expected the events, then two answers:", run.stdout, run.stderr)
    events = out[:first]
    if "ok" not in out[first] or "ok" not in out[first + 1]:
        return fail("a command failed:", out[first], out[first + 1])
    answer, listed = out[first]["ok"], out[first + 1]["ok"]
    names = [e["event"] for e in events]
    if not names or names[-1] != "plugins-changed" or set(names[:-1]) != {"plugins-scan"}:
        return fail("events", names)
    progress = [e["payload"] for e in events[:-1]]
    total = len(progress)
    if [p["done"] for p in progress] != list(range(total)) or {p["total"] for p in progress} != {total}:
        return fail("progress", progress)
    scanned = {p["file"] for p in progress}
    wanted = set(expected) | {os.path.join(tree, "vst", "x.so")}
    # Only the tree is scanned (and the program's own built-in folder, when it has one).
    if not wanted <= scanned or any(not f.startswith(tree) and "/usr/lib/" in f for f in scanned):
        return fail("scanned files", sorted(scanned), "wanted", sorted(wanted))
    if events[-1]["payload"] != answer or listed != answer:
        return fail("plugins-changed, the answer and plugin_list differ:", events[-1]["payload"], answer, listed)
    if answer["scanning"] or answer["skipped"]:
        return fail("scanning or skipped files:", answer)
    found = {p["path"]: (p["format"], p["cid"], p["name"], p["kind"]) for p in answer["plugins"]}
    for path, want in expected.items():
        if found.get(path) != want:
            return fail(path, "is listed as", found.get(path), "not", want)
    if os.path.join(tree, "vst", "x.so") in found:
        return fail("the text file is listed as a plug-in")
    folders = [f["path"] for f in answer["folders"] if f["standard"]]
    if env["LV2_PATH"] not in folders or env["VST_PATH"] not in folders:
        return fail("standard folders", answer["folders"])
    print("rescan_plugins scanned", total, "files and listed", len(answer["plugins"]), "plug-ins")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
