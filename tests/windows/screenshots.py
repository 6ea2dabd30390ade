#!/usr/bin/env python3
"""Takes the title, play and pause pictures from the Windows program under Wine, as the desktop's are taken."""

import argparse
import os
import sys
from unittest import mock

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import screenshots  # noqa: E402
from wine_test import Wine, WineGame, WineServer  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True, type=os.path.abspath, help="build/windows, as windows/build.sh leaves it")
    parser.add_argument("--out", required=True, help="directory for title.png, play.png and pause.png")
    args = parser.parse_args()
    wine = Wine(args.build)
    wine.make_prefix()
    pictures = os.path.join(args.build, "pictures")
    with mock.patch.object(screenshots, "XServer", lambda: WineServer(wine)), \
            mock.patch.object(screenshots, "Game", lambda server, program, pictures: WineGame(server, wine, args.build)):
        sys.argv = [sys.argv[0], "--program", "skirmora.exe", "--pictures", pictures, "--out", args.out]
        return screenshots.main()


if __name__ == "__main__":
    sys.exit(main())
