"""What the tests of u3plot and u3campaign share: the programs' paths from the
command line, running a script, and the checks of a picture."""

import argparse
import os
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ET

from PIL import Image

# Every u3plot picture is this many pixels.
PICTURE_SIZE = (1000, 625)
WHITE = (255, 255, 255)


def programs():
    """The paths given by CMake (--source DIR --u3fit P --u3levels P
    --u3tridiag P --u3predict P --u3start P); the rest of the command line
    goes to unittest."""
    p = argparse.ArgumentParser()
    for name in ("--source", "--u3fit", "--u3levels", "--u3tridiag", "--u3predict", "--u3start"):
        p.add_argument(name, required=True)
    known, rest = p.parse_known_args()
    sys.argv[1:] = rest
    return known


def run(command, cwd=None):
    return subprocess.run(command, cwd=cwd, capture_output=True, text=True, stdin=subprocess.DEVNULL)


class PictureChecks(unittest.TestCase):
    def assert_picture(self, name, texts=()):
        """NAME.png is a whole PNG of the picture size with more than the
        background on it, in colour; NAME.svg parses as SVG and holds each of
        `texts` (text is kept as text in u3plot's SVG)."""
        png = name + ".png"
        with Image.open(png) as im:
            im.verify()  # the chunks and their checksums
        with Image.open(png) as im:
            self.assertEqual(im.format, "PNG", png)
            self.assertEqual(im.size, PICTURE_SIZE, png)
            pixels = im.convert("RGB")
        total = PICTURE_SIZE[0] * PICTURE_SIZE[1]
        counts = pixels.getcolors(maxcolors=total)
        background = max(counts)
        self.assertEqual(background[1], WHITE, png)
        self.assertGreater(total - background[0], total // 100, f"{png}: next to nothing drawn")
        coloured = sum(n for n, rgb in counts if max(rgb) - min(rgb) > 80)
        self.assertGreater(coloured, 200, f"{png}: no data series in colour")
        svg = ET.parse(name + ".svg").getroot()
        self.assertEqual(svg.tag, "{http://www.w3.org/2000/svg}svg")
        text = " ".join("".join(svg.itertext()).replace("\xa0", " ").split())
        for t in texts:
            self.assertIn(t, text, name + ".svg")

    def assert_input_error(self, result, *words):
        """A refusal: non-zero status, one line on stderr holding `words`."""
        self.assertNotEqual(result.returncode, 0, result.stdout)
        self.assertNotIn("Traceback", result.stderr)
        lines = result.stderr.splitlines()
        self.assertEqual(len(lines), 1, result.stderr)
        for w in words:
            self.assertIn(w, lines[0])


def script(source, name):
    return os.path.join(source, "scripts", name)
