#!/usr/bin/env python3
"""The show's choreography on top of the first sketches (make_*_tracks.py): which scenes play
where and how the picture moves with the music. Each edit owns a stretch of rows of one track
and sets exactly the keys there; keys outside it, hand-edited in the sync editor or not, stay
as they are, and running the script again changes nothing.

Run from the repository root with the tool built (build/zorvane-tool).

The soundtrack: 96 bars at 145 BPM in six 16-bar sections, intro (bars 0-16), build-up (16-32),
main (32-48), breakdown (48-64), climax (64-80) and outro (80-96). Scenes change on 8-bar
phrases. Scene table: 0 Ssaotest, 1 IceCubes, 2 AttractorFun, 3 RadialFun, 4 TextBillboards,
5 StageLights, 6 Ribbons, 7 ReflectionCubes, 8 Modulators; -1 draws nothing.
"""
from tracks import BAR, BEAT, HOLD, LINEAR, PHRASE, SMOOTH, set_range

END = 96 * BAR

# (bar, scene) for each layer: the first draws the picture, the others over it.
# Over a black background the radial shapes' light is faint; they play over the stage lights and
# the reflection room. In the breakdown the ribbons fly over the modulator monitor, the same notes
# as a score behind them. The climax's second phrase is the reflection room, the outro calms down
# in the stage lights' smoke, and the credits and greetings close the show over the attractor
# that carried the title.
FIRST = [(0, 2), (8, 0), (16, 5), (24, 1), (32, 7), (40, 5), (48, 8), (56, 1), (64, 2), (72, 7), (80, 5),
         (88, 2)]
SECOND = [(0, 4), (8, -1), (40, 3), (48, 6), (56, -1), (64, 3), (80, -1), (88, 4)]
THIRD = [(0, -1)]

# Cuts that flash white for half a beat, and those that dip to black into a quiet part.
FLASH_CUTS = [8, 16, 24, 32, 40, 64, 72]
DIP_CUTS = [48, 80, 88]
# Cuts where the picture bursts out of the centre through the radial blur for two beats.
BURST_CUTS = [16, 32, 56]
# The show fades to black over its last bar, after the greetings have flown out.
FADE_OUT = 95 * BAR


def layer(bars_and_scenes):
    return [(bar * BAR, scene, HOLD) for bar, scene in bars_and_scenes]


def cut_accents():
    fade = [(0, -1, LINEAR), (2 * BAR, 0, HOLD)]
    for bar in FLASH_CUTS:
        fade += [(bar * BAR, 0.7, LINEAR), (bar * BAR + BEAT // 2, 0, HOLD)]
    for bar in DIP_CUTS:
        fade += [(bar * BAR - BEAT, 0, LINEAR), (bar * BAR, -0.9, LINEAR), (bar * BAR + BEAT, 0, HOLD)]
    fade += [(FADE_OUT, 0, LINEAR), (END, -1, HOLD)]
    set_range("ppFadeValue", 0, END + 1, fade)


def bursts_and_climax_blur():
    order, strength = [(0, -1, HOLD)], []
    for bar in BURST_CUTS:
        row = bar * BAR
        order += [(row, 0.2, HOLD), (row + 2 * BEAT, -1, HOLD)]
        strength += [(row, 1.0, SMOOTH), (row + 2 * BEAT, 0, HOLD)]
    # The attractor's climax runs through the blur, swelling to the reflection room's cut.
    order += [(64 * BAR, 0.2, HOLD), (72 * BAR, -1, HOLD)]
    strength += [(64 * BAR, 0.2, SMOOTH), (71 * BAR, 1.0, SMOOTH), (72 * BAR, 0, HOLD)]
    set_range("ppRadblur", 0, END, order)
    set_range("ppRadblurStrength", 0, END, strength)


def kick_pulses():
    """The picture brightens on every beat of the climax and settles within half a beat."""
    keys = [(0, 0, HOLD)]
    for row in range(64 * BAR, 80 * BAR, BEAT):
        keys += [(row, 0.12, LINEAR), (row + BEAT // 2, 0, HOLD)]
    set_range("ppFilmBrightness", 0, END, keys)


def reflection_cubes_at_the_climax():
    """The reflection room's second round is the climax's second phrase: the camera swings
    through the room, and the sphere swells on every beat."""
    start = 72 * BAR
    set_range("rcRotY", start, END, [(start, 20, LINEAR), (start + PHRASE, 380, HOLD)])
    set_range("rcRotZ", start, END, [(start, 0, SMOOTH), (start + 2 * BAR, 25, SMOOTH), (start + 4 * BAR, -25, SMOOTH),
                                     (start + 6 * BAR, 25, SMOOTH), (start + PHRASE, 0, HOLD)])
    set_range("rcFOV", start, END, [(start, 70, SMOOTH), (start + PHRASE, 40, HOLD)])
    sphere = []
    for row in range(start, start + PHRASE, BEAT):
        sphere += [(row, 1.35, SMOOTH), (row + BEAT // 2, 1.0, HOLD)]
    set_range("rcSphereSize", start, END, sphere)


def ribbons_fill_the_frame():
    """The camera sits low in the ribbons' stack, among the bands, which stand twice as tall:
    the ribbons run past on every side instead of lying in a strip at the bottom. Before their
    phrase the heights rest at 1."""
    start = 48 * BAR
    set_range("riOffsetX", start, END, [(start, -0.2, HOLD)])
    set_range("riOffsetY", start, END, [(start, -0.2, HOLD)])
    for track in range(8):
        set_range(f"riTrackHeight{track}", 0, END, [(0, 1.0, HOLD), (start, 2.0, HOLD)])


def ambient_occlusion_shot():
    """The cube chain unfolds while the camera circles it by half a turn, and its colour warms
    from amber through rose to mint, over a background that shifts with it."""
    start, end = 8 * BAR, 16 * BAR
    set_range("ss_cam_rot", start, END, [(start, -0.6, SMOOTH), (end, 0.35, HOLD)])
    palette = [  # (row, object colour, background colour)
        (start, (1.0, 0.62, 0.25), (0.02, 0.1, 0.2)),
        (start + 4 * BAR, (0.95, 0.32, 0.55), (0.12, 0.04, 0.2)),
        (end, (0.4, 0.95, 0.75), (0.03, 0.12, 0.14)),
    ]
    # A tighter occlusion kernel: the camera comes close at the end, where a wide one turns to grain.
    set_range("ss_rad", start, END, [(start, 0.005, HOLD)])
    for channel, name in enumerate("rgb"):
        set_range(f"ss_col_{name}", start, END, [(row, col[channel], SMOOTH) for row, col, _ in palette])
        set_range(f"ss_clear_{name}", start, END, [(row, bg[channel], SMOOTH) for row, _, bg in palette])


def stage_lights_in_the_outro():
    """In the outro the beams burn steadily: the MIDI tracks they followed play little there, and
    left them dark."""
    start = 80 * BAR
    for beam in range(4):
        set_range(f"slTrack{beam}", start, END, [(start, -1, HOLD)])
    set_range("slLuminance", start, END, [(start, 0.5, HOLD)])


def credits_and_greetings():
    """The credits fly in at the outro's last phrase; the greetings follow and stand for three
    bars, long enough to read every name, before they fly out into the final fade."""
    credits, greetings = 88 * BAR, 91 * BAR
    set_range("txScene", credits, END, [(credits, 1, HOLD), (greetings, 2, HOLD)])
    set_range("txProgress", credits, END, [
        (credits, 0, SMOOTH), (credits + BAR, 1, HOLD), (credits + 2 * BAR, 1, SMOOTH), (greetings - 1, 2, HOLD),
        (greetings, 0, SMOOTH), (greetings + BAR, 1, HOLD), (FADE_OUT, 1, SMOOTH), (END - BEAT, 2, HOLD)])


def radial_shapes():
    """Larger shapes spread wider, so that the blurred light fills the picture."""
    set_range("rf_size", 40 * BAR, 64 * BAR, [(40 * BAR, 0.16, HOLD), (44 * BAR, 0.2, HOLD)])
    set_range("rf_spread", 40 * BAR, 64 * BAR, [(40 * BAR, 0.18, SMOOTH), (44 * BAR, 0.3, HOLD)])


def main():
    set_range("ActiveScene1st", 0, END, layer(FIRST))
    set_range("ActiveScene2nd", 0, END, layer(SECOND))
    set_range("ActiveScene3rd", 0, END, layer(THIRD))
    cut_accents()
    bursts_and_climax_blur()
    kick_pulses()
    reflection_cubes_at_the_climax()
    radial_shapes()
    ribbons_fill_the_frame()
    ambient_occlusion_shot()
    stage_lights_in_the_outro()
    credits_and_greetings()


if __name__ == "__main__":
    main()
