"""The two web fonts: "Tunvale Tab", cut from DejaVu Sans Mono to the characters tablature is
written with, and "Tunvale Segment", a seven-segment display face drawn here."""

from __future__ import annotations

from fontTools import subset
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont
from fontTools.ttLib.scaleUpem import scale_upem

DEJAVU_MONO = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"

# The space, digits, capitals, brackets, slide strokes, technique letters and the tilde.
TAB_CHARACTERS = " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ()/\\behprx~"

TAB_FAMILY = "Tunvale Tab"
SEGMENT_FAMILY = "Tunvale Segment"

# head.created and head.modified of the fonts we make: a fixed instant, so a rebuild gives the
# same bytes (seconds since 1904-01-01; this is 2024-01-01).
FIXED_TIME = 3786825600

# The name records that identify a font; none of them may keep the source font's names.
IDENTITY_NAME_IDS = (1, 2, 3, 4, 6, 16, 17, 18, 21, 22)


def _source_notices(font: TTFont) -> tuple[str, str, str]:
    name = font["name"]

    def get(name_id: int) -> str:
        record = name.getName(name_id, 3, 1, 0x409) or name.getName(name_id, 1, 0, 0)
        return record.toUnicode() if record else ""

    return get(0), get(13), get(14)


def make_tab_font(out_path: str) -> None:
    """Cuts DejaVu Sans Mono down to the tablature characters at 1000 units per em and writes it
    as WOFF 1 under its own name, keeping the original copyright and licence notices."""
    font = TTFont(DEJAVU_MONO, recalcTimestamp=False)
    copyright_text, licence_text, licence_url = _source_notices(font)
    options = subset.Options()
    options.flavor = "woff"
    options.hinting = False
    options.layout_features = []
    options.name_IDs = []
    options.name_languages = []
    options.notdef_outline = True
    options.recalc_timestamp = False
    options.drop_tables += ["FFTM", "GPOS", "GSUB", "GDEF", "DSIG", "kern", "hdmx", "VDMX", "LTSH", "gasp"]
    sub = subset.Subsetter(options)
    sub.populate(unicodes=[ord(ch) for ch in TAB_CHARACTERS])
    sub.subset(font)
    scale_upem(font, 1000)
    font["head"].created = FIXED_TIME
    font["head"].modified = FIXED_TIME
    font["head"].fontRevision = 1.0
    _name_font(
        font,
        TAB_FAMILY,
        "TunvaleTab-Regular",
        copyright_text
        + "\nTunvale Tab is a modified version of DejaVu Sans Mono, cut to the characters of tablature and renamed as its licence requires.",
        licence_text,
        licence_url,
    )
    font["OS/2"].achVendID = "TUNV"
    font.flavor = "woff"
    font.save(out_path, reorderTables=True)


def _name_font(font: TTFont, family: str, postscript: str, copyright_text: str, licence: str, licence_url: str) -> None:
    name = font["name"]
    name.names = []
    records = {
        0: copyright_text,
        1: family,
        2: "Regular",
        3: f"{postscript};1.000",
        4: family,
        5: "Version 1.000",
        6: postscript,
        13: licence,
        14: licence_url,
    }
    for name_id, text in records.items():
        if text:
            name.setName(text, name_id, 3, 1, 0x409)
            name.setName(text, name_id, 1, 0, 0)


# Seven-segment outlines -----------------------------------------------------------------------

UPEM = 1000
DIGIT_ADVANCE = 620
NARROW_ADVANCE = 300
# The digit box and the segment thickness, in font units.
X0, X1 = 80, 540
Y0, Y1 = 0, 720
T = 86
GAP = 12
SLANT = 0.0

# Which segments light for each digit: a top, b upper right, c lower right, d bottom,
# e lower left, f upper left, g middle.
# "1" is drawn apart (_one): its two segments alone read as a broken bar.
DIGITS = {
    "0": "abcdef", "2": "abged", "3": "abgcd", "4": "fgbc",
    "5": "afgcd", "6": "afgedc", "7": "abc", "8": "abcdefg", "9": "abcdfg",
}
# The letters the read-outs show ("BAR 001", "BEAT 1"), in the display's own shapes: B and T
# lower case as such displays draw them, so that B is no 8.
LETTERS = {"A": "abcefg", "B": "cdefg", "E": "adefg", "R": "eg", "T": "defg"}


def _segment(name: str) -> list[tuple[float, float]]:
    ym = (Y0 + Y1) / 2
    h = T / 2
    def horizontal(y):
        return [(X0 + GAP, y), (X0 + GAP + h, y + h), (X1 - GAP - h, y + h), (X1 - GAP, y), (X1 - GAP - h, y - h), (X0 + GAP + h, y - h)]
    def vertical(x, ya, yb):
        return [(x, ya + GAP), (x + h, ya + GAP + h), (x + h, yb - GAP - h), (x, yb - GAP), (x - h, yb - GAP - h), (x - h, ya + GAP + h)]
    top, bottom = Y1 - h, Y0 + h
    left, right = X0 + h, X1 - h
    shapes = {
        "a": horizontal(top),
        "g": horizontal(ym),
        "d": horizontal(bottom),
        "f": vertical(left, ym, top),
        "b": vertical(right, ym, top),
        "e": vertical(left, bottom, ym),
        "c": vertical(right, bottom, ym),
    }
    return shapes[name]


def _one() -> list[list[tuple[float, float]]]:
    """The digit one: the right-hand stroke whole from foot to top, with a flag at its top to the
    left, so that it reads as a one and not as two bars with a gap."""
    h = T / 2
    # Right of the cell's middle, not at its edge: at the edge it ran into the next cell's digit.
    right = (X0 + X1) / 2 + 70
    stroke = [(right - h, Y0 + GAP), (right + h, Y0 + GAP), (right + h, Y1 - GAP), (right - h, Y1 - GAP)]
    flag = [(right - h, Y1 - GAP), (right - h - 150, Y1 - GAP - 120), (right - h - 150, Y1 - GAP - 120 - T), (right - h, Y1 - GAP - T)]
    return [stroke, flag]


def _draw_polygon(pen: TTGlyphPen, points) -> None:
    pts = [(round(x + y * SLANT), round(y)) for x, y in points]
    # TrueType outlines run clockwise.
    area = sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(pts, pts[1:] + pts[:1]))
    if area > 0:
        pts.reverse()
    pen.moveTo(pts[0])
    for p in pts[1:]:
        pen.lineTo(p)
    pen.closePath()


def _box(x0, y0, x1, y1):
    return [(x0, y0), (x0, y1), (x1, y1), (x1, y0)]


def make_segment_font(out_path: str) -> None:
    """Writes the seven-segment display face (space, hyphen, full stop, slash, digits, colon and the
    letters of the read-outs' words)."""
    glyphs: dict[str, list] = {".notdef": [_box(X0, Y0, X1, Y1), _box(X0 + 60, Y0 + 60, X1 - 60, Y1 - 60)[::-1]], "space": []}
    cmap = {0x20: "space"}
    advances = {".notdef": DIGIT_ADVANCE, "space": DIGIT_ADVANCE}
    for digit, segments in DIGITS.items():
        glyph = f"digit{digit}"
        glyphs[glyph] = [_segment(s) for s in segments]
        cmap[ord(digit)] = glyph
        advances[glyph] = DIGIT_ADVANCE
    glyphs["digit1"] = _one()
    cmap[ord("1")] = "digit1"
    advances["digit1"] = DIGIT_ADVANCE
    for letter, segments in LETTERS.items():
        glyphs[letter] = [_segment(s) for s in segments]
        cmap[ord(letter)] = letter
        advances[letter] = DIGIT_ADVANCE
    glyphs["hyphen"] = [_segment("g")]
    cmap[ord("-")] = "hyphen"
    advances["hyphen"] = DIGIT_ADVANCE
    dot = T * 1.05
    cx = NARROW_ADVANCE / 2
    glyphs["period"] = [_box(cx - dot / 2, 0, cx + dot / 2, dot)]
    cmap[ord(".")] = "period"
    advances["period"] = NARROW_ADVANCE
    glyphs["colon"] = [_box(cx - dot / 2, 170, cx + dot / 2, 170 + dot), _box(cx - dot / 2, 470, cx + dot / 2, 470 + dot)]
    cmap[ord(":")] = "colon"
    advances["colon"] = NARROW_ADVANCE
    glyphs["slash"] = [[(X0 + 40, Y0), (X0 + 40 + T * 1.1, Y0), (X1 - 40, Y1), (X1 - 40 - T * 1.1, Y1)]]
    cmap[ord("/")] = "slash"
    advances["slash"] = DIGIT_ADVANCE

    order = [".notdef", "space"] + [g for g in glyphs if g not in (".notdef", "space")]
    fb = FontBuilder(UPEM, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    outlines = {}
    for glyph in order:
        pen = TTGlyphPen(None)
        for poly in glyphs[glyph]:
            _draw_polygon(pen, poly)
        outlines[glyph] = pen.glyph()
    fb.setupGlyf(outlines)
    metrics = {}
    for glyph in order:
        xs = [round(x + y * SLANT) for poly in glyphs[glyph] for x, y in poly]
        metrics[glyph] = (advances[glyph], min(xs) if xs else 0)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({
        "copyright": "Copyright the Tunvale developers.",
        "familyName": SEGMENT_FAMILY,
        "styleName": "Regular",
        "uniqueFontIdentifier": "TunvaleSegment-Regular;1.000",
        "fullName": SEGMENT_FAMILY,
        "psName": "TunvaleSegment-Regular",
        "version": "Version 1.000",
    })
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200, achVendID="TUNV")
    fb.setupPost()
    fb.font["head"].created = FIXED_TIME
    fb.font["head"].modified = FIXED_TIME
    fb.font.recalcTimestamp = False
    fb.font.flavor = "woff"
    fb.save(out_path)
