# Prints "exact" when the screenshot holds the picture pixel for pixel somewhere,
# else what was found: a scaled or blurred picture is not found, a picture that
# differs in a few pixels says how many.
# Usage: python3 picture_shown.py <picture> <screenshot>
import sys
from PIL import Image
pic = Image.open(sys.argv[1]).convert("RGB")
shot = Image.open(sys.argv[2]).convert("RGB")
pw, ph = pic.size
sw, sh = shot.size
want = list(pic.getdata())
first = want[:pw]
rows = [list(shot.crop((0, y, sw, y + 1)).getdata()) for y in range(sh)]
for y in range(sh - ph + 1):
    row = rows[y]
    for x in range(sw - pw + 1):
        if row[x] == first[0] and row[x:x + pw] == first:
            got = [p for yy in range(ph) for p in rows[y + yy][x:x + pw]]
            bad = sum(a != b for a, b in zip(got, want))
            print("exact" if bad == 0 else "%d pixels differ at %d,%d" % (bad, x, y))
            sys.exit()
print("not found in %dx%d" % (sw, sh))
