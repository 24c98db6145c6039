#!/usr/bin/env python3
"""Draws every picture and font of the front end.

    draw.py --out ASSETS --icons ICONS

ASSETS receives what the style sheet names:
    skins/<set>-<kind>.png, skins/<set>-cloth.png   hardware bitmaps (their own files)
    textures/<name>.webp                            coverings
    fonts/tunvale-tab.woff                          the tablature font
    inline/...                                      pictures and the segment font that travel
                                                    inside the style sheet
ICONS receives the application icons (32x32.png, 128x128.png, 128x128@2x.png, icon.ico).
The same sources always give the same bytes: every random number is seeded by the picture's
name and no file carries a time stamp."""

from __future__ import annotations

import argparse
import os
import sys
from concurrent.futures import ProcessPoolExecutor
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import fonts  # noqa: E402
import hardware  # noqa: E402
import pictures  # noqa: E402
import textures  # noqa: E402
from paint import save_png  # noqa: E402
from sets import CLOTH_SIZES, INLINE_SIZES, LOGO_THEMES, PALETTES, SETS, SIZES, TEXTURES  # noqa: E402

# The text colour on each set's display windows, for the arrows of its selects.
WINDOW_INK = {"blackface": "#f1ead6", "sherbet": "#3b2a2c", "tweed": "#f3e6c8", "walnut": "#f3e6c8", "synthwave": "#f2e6b8"}


def jobs(out: Path, icons: Path):
    """Every file to make, as (function name, arguments)."""
    for kind, sizes in SIZES.items():
        for set_name, size in zip(SETS, sizes):
            if size is not None:
                yield ("hardware", (kind, set_name, size, str(out / "skins" / f"{set_name}-{kind}.png")))
    for kind, per_set in INLINE_SIZES.items():
        for set_name, size in per_set.items():
            yield ("hardware", (kind, set_name, size, str(out / "inline" / f"{set_name}-{kind}.png")))
    for set_name, size in CLOTH_SIZES.items():
        yield ("cloth", (set_name, size, str(out / "skins" / f"{set_name}-cloth.png")))
    for kind, size in TEXTURES.items():
        yield ("texture", (kind, size, str(out / "textures" / f"{kind}.webp")))
    for theme in LOGO_THEMES:
        yield ("logo", (theme, str(out / "inline" / f"logo-{theme}.png")))
    for set_name in SETS:
        yield ("arrow", (WINDOW_INK[set_name], str(out / "inline" / f"{set_name}-select-arrow.png")))
    yield ("corner", (str(out / "inline" / "chrome-corner.png"),))
    yield ("amp_panel", (str(out / "inline" / "brownface-amp-panel.png"),))
    yield ("tab_font", (str(out / "fonts" / "tunvale-tab.woff"),))
    yield ("segment_font", (str(out / "inline" / "tunvale-segment.woff"),))
    yield ("icons", (str(icons),))


def run(job) -> str:
    what, args = job
    if what == "hardware":
        kind, set_name, (w, h), path = args
        save_png(hardware.draw(kind, set_name, w, h).image(), path)
    elif what == "cloth":
        set_name, (w, h), path = args
        save_png(pictures.cloth_swatch(set_name, w, h).image(), path)
    elif what == "texture":
        kind, (w, h), path = args
        img = textures.texture(kind, w, h).image().convert("RGB")
        img.save(path, format="WEBP", quality=82, method=4)
    elif what == "logo":
        theme, path = args
        save_png(pictures.draw_logo(theme).image(), path)
    elif what == "arrow":
        colour, path = args
        save_png(pictures.draw_select_arrow(colour).image(), path)
    elif what == "corner":
        save_png(pictures.draw_corner_caps().image(), args[0])
    elif what == "amp_panel":
        save_png(pictures.draw_amp_panel().image(), args[0])
    elif what == "tab_font":
        fonts.make_tab_font(args[0])
    elif what == "segment_font":
        fonts.make_segment_font(args[0])
    elif what == "icons":
        folder = Path(args[0])
        save_png(pictures.draw_icon(32), folder / "32x32.png")
        save_png(pictures.draw_icon(128), folder / "128x128.png")
        big = pictures.draw_icon(256)
        save_png(big, folder / "128x128@2x.png")
        big.save(folder / "icon.ico", format="ICO", sizes=[(16, 16), (24, 24), (32, 32), (48, 48), (64, 64), (128, 128), (256, 256)])
    return what


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", required=True, type=Path)
    parser.add_argument("--icons", required=True, type=Path)
    parser.add_argument("--jobs", type=int, default=min(4, os.cpu_count() or 1))
    args = parser.parse_args()
    for folder in ("skins", "textures", "fonts", "inline"):
        (args.out / folder).mkdir(parents=True, exist_ok=True)
    args.icons.mkdir(parents=True, exist_ok=True)
    todo = list(jobs(args.out, args.icons))
    assert set(PALETTES) == set(SETS)
    if args.jobs > 1:
        with ProcessPoolExecutor(max_workers=args.jobs) as pool:
            for _ in pool.map(run, todo):
                pass
    else:
        for job in todo:
            run(job)
    return 0


if __name__ == "__main__":
    sys.exit(main())
