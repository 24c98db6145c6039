"""The five skin sets: their materials and the size of every bitmap in each."""

from __future__ import annotations

SETS = ["blackface", "sherbet", "tweed", "walnut", "synthwave"]

# Materials of each set. Light faces carry dark text and dark faces light text, as the
# style sheet's ink colours for that set expect.
PALETTES: dict[str, dict[str, str]] = {
    "blackface": {
        "cover": "#1c1c1d", "trim": "#c9ccd0", "trim_dark": "#55585c",
        "key": "#e6e1d3", "key_lit": "#ffc25e", "play": "#b9e0a2", "play_lit": "#86f25e",
        "record": "#4d1511", "record_lit": "#ff3a1f",
        "button": "#262628", "button_lit": "#ffb347",
        "panel": "#171717", "panel_line": "#8b8e93",
        "plate": "#2b2c2f", "readout": "#0c0b0a", "window": "#0d0c0b", "slot": "#0b0b0c",
        "card": "#ece2c6",
        "pedal_drive": "#8e1f1c", "pedal_delay": "#c9cdd3", "pedal_mod": "#3e2b5e", "pedal_reverb": "#9fcadc",
        "amp_face": "#1b1b1c", "amp_grille": "#b8bcc2", "amp_panel": "#141414",
        "rack": "#bcbfc3", "metal": "#3a3c40", "knob": "#141416", "knob_skirt": "#1a1a1c",
        "knob_mark": "#e9e9e6", "jewel": "#d8342a", "led": "#ff2a1a", "vu_face": "#efe5c4",
        "needle": "#1a1410", "cloth_a": "#b7bbc0", "cloth_b": "#17181a",
    },
    "sherbet": {
        "cover": "#f3e9d6", "trim": "#ebe4da", "trim_dark": "#a9a09a",
        "key": "#fbf3e9", "key_lit": "#ff9fc3", "play": "#b6ecd1", "play_lit": "#74e4ae",
        "record": "#c9587a", "record_lit": "#ff4f86",
        "button": "#cdeedf", "button_lit": "#f7bfd2",
        "panel": "#f6e2e3", "panel_line": "#d9a9b8",
        "plate": "#efe6dc", "readout": "#2a1c24", "window": "#fbf5e6", "slot": "#3b2d33",
        "card": "#fbf2e0",
        "pedal_drive": "#f5b4c7", "pedal_delay": "#bfe6d7", "pedal_mod": "#c6d6f1", "pedal_reverb": "#d5efc6",
        "amp_face": "#f6ecdc", "amp_grille": "#e8c9d2", "amp_panel": "#f1dfe3",
        "rack": "#e8e3ee", "metal": "#dcd6e4", "knob": "#f4ede4", "knob_skirt": "#f0c3d2",
        "knob_mark": "#8c3a56", "jewel": "#ff5c8f", "led": "#ff3f7a", "vu_face": "#fff6e6",
        "needle": "#5c1030", "cloth_a": "#e5d8e6", "cloth_b": "#c7e6da",
    },
    "tweed": {
        "cover": "#c9a46b", "trim": "#d3d5d8", "trim_dark": "#6b6d70",
        "key": "#ece2cd", "key_lit": "#ffc061", "play": "#2f5b2d", "play_lit": "#4f9c3f",
        "record": "#6e1a10", "record_lit": "#ff4124",
        "button": "#3a291b", "button_lit": "#ffb24a",
        "panel": "#d9d9d5", "panel_line": "#8e8f92",
        "plate": "#d6d6d2", "readout": "#1a110b", "window": "#1e140d", "slot": "#140d08",
        "card": "#efe3c8",
        "pedal_drive": "#5c1f1a", "pedal_delay": "#e8dbbf", "pedal_mod": "#3e4a2b", "pedal_reverb": "#d8ceb2",
        "amp_face": "#cba66c", "amp_grille": "#6f4a2a", "amp_panel": "#d7d7d3",
        "rack": "#3b3734", "metal": "#cfcfcb", "knob": "#2a1c13", "knob_skirt": "#efe6d2",
        "knob_mark": "#2a1c13", "jewel": "#d9381f", "led": "#ff2f1a", "vu_face": "#f1e4c1",
        "needle": "#1f140c", "cloth_a": "#7a532f", "cloth_b": "#3d2515",
    },
    "walnut": {
        "cover": "#5b3a22", "trim": "#c9a45d", "trim_dark": "#6e5327",
        "key": "#e4ca91", "key_lit": "#ffcc6a", "play": "#cdd59c", "play_lit": "#a6e46a",
        "record": "#5e1a12", "record_lit": "#ff4a26",
        "button": "#2e2016", "button_lit": "#f2c46e",
        "panel": "#d7b979", "panel_line": "#8a6a32",
        "plate": "#d9bd80", "readout": "#0d1511", "window": "#0f1a14", "slot": "#120c08",
        "card": "#efe2c4",
        "pedal_drive": "#e0a65a", "pedal_delay": "#27442f", "pedal_mod": "#4b2f1d", "pedal_reverb": "#e5d7b5",
        "amp_face": "#d9c598", "amp_grille": "#cdb383", "amp_panel": "#c9a45d",
        "rack": "#cfc1a0", "metal": "#4a3421", "knob": "#3a2616", "knob_skirt": "#d9bd80",
        "knob_mark": "#f3e6c8", "jewel": "#f0a23a", "led": "#ff3a1c", "vu_face": "#f3e7c6",
        "needle": "#21160c", "cloth_a": "#d6bf8c", "cloth_b": "#a88a55",
    },
    "synthwave": {
        "cover": "#2a1846", "trim": "#cac6e2", "trim_dark": "#5a5384",
        "key": "#dad4f1", "key_lit": "#ff3fb6", "play": "#a8f2f4", "play_lit": "#57f1ff",
        "record": "#6a1650", "record_lit": "#ff3fb6",
        "button": "#2b215f", "button_lit": "#5ff3ff",
        "panel": "#241a4c", "panel_line": "#ff4fd8",
        "plate": "#2a1f5e", "readout": "#110c29", "window": "#1c1648", "slot": "#120d2c",
        "card": "#ece6fb",
        "pedal_drive": "#ff9bd6", "pedal_delay": "#1f2f6f", "pedal_mod": "#80e8f2", "pedal_reverb": "#cbc1f6",
        "amp_face": "#d3cdee", "amp_grille": "#1b1233", "amp_panel": "#2a1f5e",
        "rack": "#cac6e2", "metal": "#3a2f64", "knob": "#c9c6e0", "knob_skirt": "#241a4c",
        "knob_mark": "#ff4fd8", "jewel": "#ff3fb6", "led": "#ff3fb6", "vu_face": "#ece6fb",
        "needle": "#ff2fb0", "cloth_a": "#1b1233", "cloth_b": "#ff4fd8",
    },
}

# Width x height of each hardware bitmap per set, in the order of SETS. None: the set has no
# file of that kind (the style sheet carries it, or another bitmap serves).
SIZES: dict[str, list[tuple[int, int] | None]] = {
    "amp-head": [(368, 182), (365, 190), (252, 192), (256, 112), (243, 114)],
    "button": [(224, 88), (224, 79), (228, 92), (240, 86), (216, 87)],
    "button-selected": [(224, 88), (226, 80), (236, 92), (240, 86), (216, 87)],
    "card": [(164, 110), (186, 120), (176, 116), (176, 116), (196, 114)],
    "footswitch": [(74, 74), (80, 79), (61, 64), (52, 61), (48, 59)],
    "groove": [(334, 60), (310, 56), (240, 38), (209, 34), (248, 52)],
    "groove-knob": [(56, 57), (72, 72), (68, 68), (59, 64), (68, 68)],
    "key-up": [(114, 115), (116, 114), (120, 121), (107, 107), (112, 107)],
    "key-down": [(96, 96), (98, 95), (98, 100), (86, 85), (112, 107)],
    "key-lit": [(96, 96), (98, 95), (100, 101), (85, 85), (112, 108)],
    "play-up": [(114, 115), (116, 114), (121, 121), (107, 107), (112, 108)],
    "play-lit": [(95, 96), (98, 96), (98, 100), (86, 85), (112, 107)],
    "record-off": [(113, 114), (124, 124), (119, 120), (112, 112), (113, 110)],
    "record-lit": [(114, 114), (124, 124), (119, 118), (113, 114), (114, 110)],
    "knob-skirted": [(148, 156), (142, 146), (162, 161), (162, 162), (127, 128)],
    "lamp-off": [(130, 132), (142, 142), (134, 136), (134, 136), (86, 86)],
    "lamp-lit": [(132, 132), (142, 142), (131, 131), (130, 130), (76, 76)],
    "led-off": [(44, 45), (44, 45), None, None, None],
    "led-lit": [(47, 47), (44, 44), (44, 44), None, (42, 42)],
    "metal": [(175, 180), (158, 167), (200, 363), (157, 152), (171, 176)],
    "panel": [(684, 118), (419, 118), (670, 115), (670, 114), (224, 92)],
    "pedal-drive": [(137, 180), (122, 186), (212, 170), (100, 168), (90, 150)],
    "pedal-mod": [(137, 180), (126, 186), (212, 164), (103, 164), (90, 149)],
    "pedal-delay": [(155, 181), (218, 172), (236, 160), (168, 160), (196, 130)],
    "pedal-reverb": [(151, 180), (156, 186), (210, 172), (130, 162), (179, 112)],
    "plate": [(313, 114), (252, 114), (337, 118), (338, 118), (200, 120)],
    "rack": [(296, 87), (312, 87), (212, 107), (250, 84), (218, 72)],
    "readout": [(306, 114), (252, 86), (286, 118), (298, 117), (212, 98)],
    "slot": [(228, 68), (208, 90), (224, 93), (224, 92), (198, 65)],
    "strip": [(129, 378), (122, 380), None, None, (152, 368)],
    "toggle-down": [(101, 106), (91, 110), (101, 118), (101, 118), (73, 92)],
    "toggle-up": [(101, 128), (90, 122), (102, 126), (102, 126), (74, 110)],
    "vu-face": [(244, 244), (232, 232), (230, 234), (231, 234), (192, 177)],
    "vu-needle": [None, None, None, (28, 198), None],
    "window": [(190, 96), (208, 90), (194, 106), (194, 106), (164, 65)],
}

# Pictures the style sheet carries inside itself (data addresses), per set.
INLINE_SIZES: dict[str, dict[str, tuple[int, int]]] = {
    "led-off": {"tweed": (40, 40), "walnut": (30, 33), "synthwave": (32, 32)},
    "led-lit": {"walnut": (37, 37)},
    "vu-needle": {"blackface": (28, 188), "sherbet": (26, 185), "tweed": (28, 198), "synthwave": (20, 132)},
}

# Grille-cloth swatches of the tweed and walnut sets (the sound browser's cloth).
CLOTH_SIZES = {"tweed": (178, 171), "walnut": (148, 151)}

TEXTURES = {
    "black-tolex": (1254, 1254),
    "blonde-tolex": (1254, 1254),
    "blackface-grillcloth": (1254, 1254),
    "brownface-grillcloth": (1254, 1254),
    "walnut-wallpaper": (2560, 1440),
}

# Themes with a product logo of their own; "default" is the root's.
LOGO_THEMES = [
    "default", "fernhollow", "blackface-65", "brownface-tweed", "high-contrast", "midnight",
    "studio-light", "sunburst-studio", "synthwave", "tweed-57",
]
