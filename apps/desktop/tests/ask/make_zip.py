# Writes a zip: make_zip.py OUT NAME=CONTENT... ; a name starting "cp437:" is stored in code
# page 437 without the UTF-8 flag.
import sys, zipfile


class Cp437Info(zipfile.ZipInfo):
    def _encodeFilenameFlags(self):
        return self.filename.encode("cp437"), self.flag_bits


with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for item in sys.argv[2:]:
        name, _, content = item.partition("=")
        if name.startswith("cp437:"):
            info = Cp437Info(name[6:])
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, content)
        else:
            z.writestr(name, content)
