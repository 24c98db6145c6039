# The add-in store's commands the way the front end calls them, in a temporary HOME: the list
# with the sample alone, installs (a WAT module made with wat2wasm), the refusals of
# `addin_install` and `addin_remove`, a reinstall whose module has another name, and removal.
#
# Arguments: the command-driver program, wat2wasm and a scratch folder.
import json
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
from driver_process import Driver  # noqa: E402

MODULE = """(module (memory (export "memory") 1)
  (func (export "ortle_alloc") (param i32) (result i32) i32.const 16)
  (func (export "ortle_run") (param i32 i32) (result i64) i64.const 0))"""


def addin(folder, wat2wasm, manifest, entry="addin.wasm"):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "manifest.json"), "w") as f:
        json.dump(manifest, f)
    with open(os.path.join(folder, "m.wat"), "w") as f:
        f.write(MODULE)
    subprocess.run([wat2wasm, os.path.join(folder, "m.wat"), "-o", os.path.join(folder, entry)], check=True)
    return folder


def manifest(**fields):
    base = {"format": "ortle-addin/1", "id": "capo", "name": "Capo", "version": "1", "kind": "transform",
            "entry": "addin.wasm", "params": [{"id": "n", "label": "N", "type": "number", "min": 0, "default": 2}]}
    base.update(fields)
    return base


def expect(what, got, want):
    if got != want:
        raise SystemExit(f"{what}: got {got!r}, want {want!r}")


def main(driver_program, wat2wasm, scratch):
    shutil.rmtree(scratch, ignore_errors=True)
    home = os.path.join(scratch, "home")
    driver = Driver(driver_program, home)

    listed = driver.call("addins_list")
    expect("the list without an add-ins folder", [(a["id"], a["builtIn"]) for a in listed], [("transpose-frets", True)])
    expect("the sample's keys", list(listed[0].keys()),
           ["format", "id", "name", "version", "author", "description", "kind", "entry", "permissions", "params",
            "builtIn"])

    refusals = [
        ("addin_install", {"folder": addin(os.path.join(scratch, "sample"), wat2wasm, manifest(id="transpose-frets"))},
         "That add-in comes with Tunvale already."),
        ("addin_install", {"folder": os.path.join(scratch, "nowhere")},
         f"No manifest.json in {os.path.join(scratch, 'nowhere')}."),
        ("addin_remove", {"id": "transpose-frets"}, "That add-in can't be removed."),
        ("addin_remove", {"id": ""}, "That add-in can't be removed."),
        ("addin_remove", {"id": ".."}, "That add-in can't be removed."),
        ("addin_remove", {"id": "a" * 65}, "That add-in can't be removed."),
        ("addin_remove", {"id": "capo"}, "No add-in capo."),
    ]
    for command, args, sentence in refusals:
        expect(f"{command} {args}", driver.reply(command, **args), {"error": sentence})
    expect("the add-ins folder after a refused install", os.listdir(os.path.join(home, "data", "com.nadrel.tunvale", "addins")), [])

    installed = driver.call("addin_install", folder=addin(os.path.join(scratch, "capo"), wat2wasm, manifest()))
    expect("the installed manifest's options", installed["params"],
           [{"id": "n", "label": "N", "type": "number", "min": 0.0, "max": None, "step": None, "options": [],
             "default": 2}])
    folder = os.path.join(home, "data", "com.nadrel.tunvale", "addins", "capo")
    with open(os.path.join(folder, "manifest.json")) as f:
        text = f.read()
    expect("the installed manifest.json's first lines", text.splitlines()[:2], ["{", '  "format": "ortle-addin/1",'])
    expect("the installed manifest.json's end", text[-1], "}")
    expect("the min as written", '"min": 0.0' in text, True)
    expect("the list after installing", [(a["id"], a["builtIn"]) for a in driver.call("addins_list")],
           [("transpose-frets", True), ("capo", False)])

    # A new version with another module name: the old module stays beside it.
    driver.call("addin_install",
                folder=addin(os.path.join(scratch, "capo2"), wat2wasm, manifest(version="2", entry="v2.wasm"), "v2.wasm"))
    expect("the files after a reinstall", sorted(os.listdir(folder)), ["addin.wasm", "manifest.json", "v2.wasm"])
    expect("the version listed", driver.call("addins_list")[1]["version"], "2")

    expect("addin_remove", driver.call("addin_remove", id="capo"), None)
    expect("the list after removing", len(driver.call("addins_list")), 1)
    driver.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
