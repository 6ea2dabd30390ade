#!/usr/bin/env python3
"""Takes the README's pictures from the real window: the title, a moment of play, the pause screen."""

import argparse
import os
import sys

from play_test import picture, start_play, wait_for_title
from xsession import Game, Sprites, XServer, check


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--program", required=True, help="the built skirmora")
    parser.add_argument("--pictures", required=True, help="directory holding the built pictures")
    parser.add_argument("--out", required=True, help="directory for title.png, play.png and pause.png")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    sprites = Sprites(args.pictures)
    menu = picture(args, "menu.bmp")

    with XServer() as server, Game(server, args.program, args.pictures) as game:
        game.wait_until_shown()
        wait_for_title(game, args).save_png(os.path.join(args.out, "title.png"))

        # Low on the screen and on the move, with the shot fired on the way halfway up; Space stays held,
        # so a shot missed by a slow screenshot is followed by another a second later.
        start_play(game)
        game.hold("Down", 0.75)
        game.hold("Right", 0.45)
        game.key_down("space")
        game.hold("Right", 0.35)
        sprites.resting_plane(game.screen)
        play = game.poll_screen(lambda shot: any(120 < y < 260 for _, y in sprites.read_play(shot)[1]),
                                "the shot never climbed")
        game.key_up("space")
        play.save_png(os.path.join(args.out, "play.png"))

        game.key("m")
        game.wait_for_line("CMenuState Init")
        game.poll_screen(lambda shot: shot.differing_pixels(menu) == 0,
                         "the pause screen never showed").save_png(os.path.join(args.out, "pause.png"))

        game.key("Escape")
        game.wait_for_line("CPlayState Resume")
        game.key("Escape")
        status = game.wait_for_exit()
        check(status == 0, "the game ended with status %d" % status)
    for name in ("title", "play", "pause"):
        print(os.path.join(args.out, name + ".png"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
