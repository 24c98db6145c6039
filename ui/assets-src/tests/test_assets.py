"""Checks the built front end (TUNVALE_UI_DIST) against the catalogue of pictures and fonts: every
bitmap at its size, the fonts as they must be, every address of the style sheet present and every
picture named by it."""

from __future__ import annotations

import base64
import io
import os
import re
from pathlib import Path

import pytest
from fontTools.ttLib import TTFont
from PIL import Image

DIST = Path(os.environ.get("TUNVALE_UI_DIST", "dist"))
ICONS = Path(os.environ.get("TUNVALE_UI_ICONS", "icons"))

if not (DIST / "index.html").exists():
    pytest.skip(f"no built front end in {DIST} (build the tunvale_ui target)", allow_module_level=True)

ASSETS = DIST / "assets"
HASHED = re.compile(r"^(?P<kind>[a-z0-9]+(?:-[a-z0-9]+)*)-(?P<hash>[A-Za-z0-9_-]{8})\.(?P<ext>js|css|png|webp|woff)$")

# The hardware bitmaps of each set (width x height), as the catalogue gives them; None where the
# set has no file of that kind.
SETS = ["blackface", "sherbet", "tweed", "walnut", "synthwave"]
HARDWARE = {
    "amp-head": ["368x182", "365x190", "252x192", "256x112", "243x114"],
    "button": ["224x88", "224x79", "228x92", "240x86", "216x87"],
    "button-selected": ["224x88", "226x80", "236x92", "240x86", "216x87"],
    "card": ["164x110", "186x120", "176x116", "176x116", "196x114"],
    "footswitch": ["74x74", "80x79", "61x64", "52x61", "48x59"],
    "groove": ["334x60", "310x56", "240x38", "209x34", "248x52"],
    "groove-knob": ["56x57", "72x72", "68x68", "59x64", "68x68"],
    "key-up": ["114x115", "116x114", "120x121", "107x107", "112x107"],
    "key-down": ["96x96", "98x95", "98x100", "86x85", "112x107"],
    "key-lit": ["96x96", "98x95", "100x101", "85x85", "112x108"],
    "play-up": ["114x115", "116x114", "121x121", "107x107", "112x108"],
    "play-lit": ["95x96", "98x96", "98x100", "86x85", "112x107"],
    "record-off": ["113x114", "124x124", "119x120", "112x112", "113x110"],
    "record-lit": ["114x114", "124x124", "119x118", "113x114", "114x110"],
    "knob-skirted": ["148x156", "142x146", "162x161", "162x162", "127x128"],
    "lamp-off": ["130x132", "142x142", "134x136", "134x136", "86x86"],
    "lamp-lit": ["132x132", "142x142", "131x131", "130x130", "76x76"],
    "led-off": ["44x45", "44x45", None, None, None],
    "led-lit": ["47x47", "44x44", "44x44", None, "42x42"],
    "metal": ["175x180", "158x167", "200x363", "157x152", "171x176"],
    "panel": ["684x118", "419x118", "670x115", "670x114", "224x92"],
    "pedal-drive": ["137x180", "122x186", "212x170", "100x168", "90x150"],
    "pedal-mod": ["137x180", "126x186", "212x164", "103x164", "90x149"],
    "pedal-delay": ["155x181", "218x172", "236x160", "168x160", "196x130"],
    "pedal-reverb": ["151x180", "156x186", "210x172", "130x162", "179x112"],
    "plate": ["313x114", "252x114", "337x118", "338x118", "200x120"],
    "rack": ["296x87", "312x87", "212x107", "250x84", "218x72"],
    "readout": ["306x114", "252x86", "286x118", "298x117", "212x98"],
    "slot": ["228x68", "208x90", "224x93", "224x92", "198x65"],
    "strip": ["129x378", "122x380", None, None, "152x368"],
    "toggle-down": ["101x106", "91x110", "101x118", "101x118", "73x92"],
    "toggle-up": ["101x128", "90x122", "102x126", "102x126", "74x110"],
    "vu-face": ["244x244", "232x232", "230x234", "231x234", "192x177"],
    "vu-needle": [None, None, None, "28x198", None],
    "window": ["190x96", "208x90", "194x106", "194x106", "164x65"],
}
OTHER_PICTURES = {
    "tweed-cloth": "178x171",
    "walnut-cloth": "148x151",
    "black-tolex": "1254x1254",
    "blonde-tolex": "1254x1254",
    "blackface-grillcloth": "1254x1254",
    "brownface-grillcloth": "1254x1254",
    "walnut-wallpaper": "2560x1440",
}
WEBP = {"black-tolex", "blonde-tolex", "blackface-grillcloth", "brownface-grillcloth", "walnut-wallpaper"}

# Pictures carried inside the style sheet: how many of each size.
INLINE = {
    "96x96": 10,  # the product logos
    "40x40": 1, "30x33": 1, "32x32": 1, "37x37": 1,  # LEDs
    "28x188": 1, "26x185": 1, "28x198": 1, "20x132": 1,  # meter needles
    "108x108": 1,  # chrome corner caps
    "252x44": 1,  # the brownface amplifier panel
    "14x8": 4,  # select arrows: five sets, tweed and walnut share one ink
}

TAB_CHARACTERS = " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ()/\\behprx~"
SEGMENT_CHARACTERS = " -./0123456789:ABERT"
POLICY = (
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
    "font-src 'self' data:; connect-src 'self' wss: ws://127.0.0.1:* ws://[::1]:* ws://localhost:*; "
    "object-src 'none'; base-uri 'none'"
)


def expected_files() -> dict[str, str]:
    files = {}
    for kind, sizes in HARDWARE.items():
        for set_name, size in zip(SETS, sizes):
            if size is not None:
                files[f"{set_name}-{kind}"] = size
    files.update(OTHER_PICTURES)
    return files


def assets_by_kind() -> dict[str, list[Path]]:
    kinds: dict[str, list[Path]] = {}
    for path in ASSETS.iterdir():
        m = HASHED.match(path.name)
        assert m, f"{path.name} is not named kind-hash8.ext"
        kinds.setdefault(m["kind"], []).append(path)
    return kinds


def style_sheet() -> str:
    sheets = list(ASSETS.glob("index-*.css"))
    assert len(sheets) == 1
    return sheets[0].read_text()


def data_addresses(css: str, mime: str) -> list[bytes]:
    return [base64.b64decode(b) for b in re.findall(rf"url\(\"?data:{re.escape(mime)};base64,([A-Za-z0-9+/=]+)\"?\)", css)]


def test_the_table_holds_one_script_one_style_sheet_the_pictures_and_the_tab_font():
    kinds = assets_by_kind()
    exts = [p.suffix for paths in kinds.values() for p in paths]
    assert (exts.count(".js"), exts.count(".css"), exts.count(".png"), exts.count(".webp"), exts.count(".woff")) == (1, 1, 167, 5, 1)
    assert [p.name.startswith("index-") for p in ASSETS.glob("*.js")] == [True]
    assert [p.name.startswith("index-") for p in ASSETS.glob("*.css")] == [True]
    assert sorted(p.name for p in DIST.iterdir()) == ["assets", "index.html"]


@pytest.mark.parametrize("kind,size", sorted(expected_files().items()))
def test_every_picture_is_drawn_at_its_size(kind, size):
    paths = assets_by_kind().get(kind, [])
    assert len(paths) == 1, f"{kind}: {paths}"
    with Image.open(paths[0]) as img:
        assert f"{img.width}x{img.height}" == size
        assert img.format == ("WEBP" if kind in WEBP else "PNG")
        if img.format == "PNG":
            assert img.mode == "RGBA"
            # A drawn picture, not an empty canvas.
            assert img.getextrema()[3][1] > 0


def test_no_picture_is_left_over():
    drawn = {k for k, paths in assets_by_kind().items() if paths[0].suffix in (".png", ".webp")}
    assert drawn == set(expected_files())


def test_pictures_inside_the_style_sheet():
    css = style_sheet()
    sizes: dict[str, int] = {}
    for data in set(data_addresses(css, "image/png")):
        with Image.open(io.BytesIO(data)) as img:
            key = f"{img.width}x{img.height}"
            sizes[key] = sizes.get(key, 0) + 1
    assert sizes == INLINE


def test_every_address_in_the_style_sheet_is_in_the_table_and_every_picture_is_named():
    css = style_sheet()
    addresses = set(re.findall(r"url\(\"?(/[^)\"]+)\"?\)", css))
    on_disk = {f"/assets/{p.name}" for p in ASSETS.iterdir()}
    assert addresses - on_disk == set()
    pictures = {a for a in on_disk if a.endswith((".png", ".webp", ".woff"))}
    assert pictures - addresses == set()
    assert not re.search(r"url\(\"?(?!data:|/assets/)", css), "an address outside the app's own assets"


def _names(font: TTFont) -> dict[int, str]:
    return {n.nameID: n.toUnicode() for n in font["name"].names if n.platformID == 3}


def test_the_tab_font():
    [path] = ASSETS.glob("tunvale-tab-*.woff")
    font = TTFont(path)
    names = _names(font)
    assert font.flavor == "woff"
    assert (names[1], names[2], font["head"].unitsPerEm, len(font.getGlyphOrder())) == ("Tunvale Tab", "Regular", 1000, 49)
    assert set(font.getBestCmap()) == {ord(c) for c in TAB_CHARACTERS}
    for name_id in (1, 2, 3, 4, 6, 16, 17, 18, 21, 22):
        text = names.get(name_id, "")
        assert not re.search(r"vera|bitstream|dejavu", text, re.I), f"name {name_id}: {text}"
    # The source font's copyright and licence travel with it.
    assert "Copyright (c) 2003 by Bitstream" in names[0]
    assert "Permission is hereby granted" in names[13]


def test_the_segment_font_inside_the_style_sheet():
    [data] = data_addresses(style_sheet(), "font/woff")
    font = TTFont(io.BytesIO(data))
    assert font.flavor == "woff"
    assert (_names(font)[1], len(font.getGlyphOrder())) == ("Tunvale Segment", 21)
    assert set(font.getBestCmap()) == {ord(c) for c in SEGMENT_CHARACTERS}


def test_the_page():
    page = (DIST / "index.html").read_text()
    assert '<html lang="en">' in page
    assert '<meta charset="UTF-8" />' in page
    assert "<title>Tunvale</title>" in page
    assert f'content="{POLICY}"' in page
    assert re.search(r'<script type="module" crossorigin src="/assets/index-[A-Za-z0-9_-]{8}\.js"></script>', page)
    assert re.search(r'<link rel="stylesheet" crossorigin href="/assets/index-[A-Za-z0-9_-]{8}\.css">', page)
    assert '<div id="root"></div>' in page
    assert "<script>" not in page and "<style" not in page


@pytest.mark.parametrize("name,size", [("32x32.png", 32), ("128x128.png", 128), ("128x128@2x.png", 256)])
def test_application_icons(name, size):
    with Image.open(ICONS / name) as img:
        assert img.size == (size, size)


def test_application_icon_file_holds_every_size():
    with Image.open(ICONS / "icon.ico") as img:
        assert {(16, 16), (32, 32), (48, 48), (256, 256)} <= set(img.info["sizes"])
