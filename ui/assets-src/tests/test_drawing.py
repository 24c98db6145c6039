"""The drawing is repeatable: the same sources give the same bytes, so a rebuild keeps the names."""

from __future__ import annotations

import sys
from pathlib import Path

import numpy as np
import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

import fonts  # noqa: E402
import hardware  # noqa: E402
import paint  # noqa: E402
from sets import SETS, SIZES  # noqa: E402


@pytest.mark.parametrize("kind", ["key-up", "plate", "pedal-mod", "knob-skirted", "amp-head"])
def test_a_picture_drawn_twice_is_the_same(kind):
    set_name = SETS[2]
    w, h = SIZES[kind][2]
    first = hardware.draw(kind, set_name, w, h).px
    second = hardware.draw(kind, set_name, w, h).px
    assert np.array_equal(first, second)


def test_sets_differ_in_their_materials():
    w, h = 96, 96
    faces = [hardware.draw("key-up", s, w, h).px for s in SETS]
    for i in range(len(faces)):
        for j in range(i + 1, len(faces)):
            assert not np.array_equal(faces[i], faces[j])


@pytest.mark.parametrize("axis", [0, 1])
def test_coverings_tile_seamlessly(axis):
    # Smooth noise shows a seam at once: the step across the wrap-around edge must be no larger
    # than the steps inside the picture (a seam would be several times larger).
    field = paint.periodic_noise(160, 96, "seam", 12.0)
    inside = np.abs(np.diff(field, axis=axis)).mean()
    first, last = (field[0], field[-1]) if axis == 0 else (field[:, 0], field[:, -1])
    assert np.abs(first - last).mean() < inside * 3


@pytest.mark.parametrize("make", [fonts.make_tab_font, fonts.make_segment_font])
def test_fonts_made_twice_are_the_same_bytes(make, tmp_path):
    make(str(tmp_path / "a.woff"))
    make(str(tmp_path / "b.woff"))
    assert (tmp_path / "a.woff").read_bytes() == (tmp_path / "b.woff").read_bytes()
