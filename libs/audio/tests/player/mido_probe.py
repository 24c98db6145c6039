# Exits 0 when this python3 has what the player checks need.
import sys

try:
    import mido  # noqa: F401
    import numpy  # noqa: F401
except ImportError:
    sys.exit(1)
