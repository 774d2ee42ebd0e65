# Prints the colours (hex RGB) of the magnifier's centre square and the square left
# of it, read from a screenshot of the magnifier window: the centre square is the one
# outlined in pure red, at 8x.
import subprocess
import sys

ppm = subprocess.run(['convert', sys.argv[1], 'ppm:-'], capture_output=True, check=True).stdout
head = ppm.split(maxsplit=4)
w, h = int(head[1]), int(head[2])
px = ppm[len(ppm) - w * h * 3:]
red = [(i % w, i // w) for i in range(w * h) if px[3 * i:3 * i + 3] == b'\xff\x00\x00']
if not red:
    print('no centre mark')
    sys.exit()
x0, y0 = min(p[0] for p in red), min(p[1] for p in red)


def at(x, y):
    return px[3 * (y * w + x):3 * (y * w + x) + 3].hex()


# Inside the square (one pixel in from its outline and its grid line), and one square left.
print(at(x0 + 3, y0 + 3), at(x0 + 3 - 8, y0 + 3))
