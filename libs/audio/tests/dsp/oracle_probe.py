# Exits 0 when this python3 has what the DSP checks need.
import sys

try:
    import numpy  # noqa: F401
    import scipy.signal  # noqa: F401
except ImportError:
    sys.exit(1)
