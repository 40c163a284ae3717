#!/usr/bin/python3
"""Writes the dry sources of the distance estimator's training material, deterministically
from a seed: speech from espeak-ng and instrument phrases through fluidsynth with the
General MIDI sound font (its reverb and chorus off), and drum patterns on its kits. The splits share no voice, language,
text or instrument, so that validation and test hear material the model never heard.

    make_sources.py OUTDIR [--seed N]

Writes OUTDIR/{train,train-more,validation,test}.list ("speech|instrument<TAB>path" per line).
"""
import argparse
import os
import random
import struct
import subprocess

SOUND_FONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"
# The test split plays its instruments through another sound font: samples that no other
# split has heard, on programs that no other split uses.
SOUND_FONTS = {"test": "/usr/share/sounds/sf2/TimGM6mb.sf2"}
RATE = 16000

# Voices (language + variant) and texts per split.
SPEECH = {
    "train": {
        "voices": ["en-us", "de", "es", "it", "pt", "nl", "pl", "da", "ro", "hu", "en-us-nyc", "en-029", "pt-br",
                   "es-419", "ca", "hr", "lv", "el", "ru", "bg", "af", "sl", "en-gb-scotland", "fr-be", "cs", "fi",
                   "tr", "id"],
        "texts": [
            "The quick brown fox jumps over the lazy dog, and then it runs away into the forest.",
            "Please call Stella and ask her to bring these things with her from the store.",
            "We will meet again tomorrow morning at nine, just before the train leaves the station.",
            "Every summer the river floods the lower fields, and the farmers move their sheep uphill.",
            "Die Sonne scheint heute besonders hell, aber morgen soll es regnen.",
            "El viento del norte trae nubes oscuras sobre las montanas.",
            "She sells sea shells by the sea shore, but nobody buys them anymore.",
            "Numbers like seventeen, forty two and one hundred are easy to remember.",
            "The old clock in the hall struck midnight, and the house fell silent again.",
            "Bring your coat, it is getting cold and the bus is running late tonight.",
            "Seven children played football in the yard until their parents called them in.",
            "Il faut partir maintenant si nous voulons arriver avant la nuit.",
            "Why did nobody tell me that the kitchen was flooded? I would have come home at once!",
            "Yes. No. Maybe later. Thank you, that will be all for today.",
            "In the middle of the night a dog barked twice, then the whole street was quiet.",
            "Ik heb gisteren een nieuwe fiets gekocht, maar hij is nu al kapot.",
        ],
    },
    "validation": {
        "voices": ["en-gb", "fr-fr", "sv", "nb", "sk"],
        "texts": [
            "A small boat drifted slowly across the harbour while the gulls screamed overhead.",
            "Could you tell me where the nearest post office is, please?",
            "Le petit chat dort sur le canape pendant que la pluie tombe dehors.",
            "Open the window, the room is far too warm for a meeting this long.",
        ],
    },
    # More training material, with sources of its own: the earlier test split's (it was
    # looked at while models were chosen, so it can no longer test) and others.
    "train-more": {
        "voices": ["en-gb-x-rp", "fr-ch", "lt", "et", "is", "mk", "en-gb-x-gbclan", "ga", "gd", "mt", "ms", "eo",
                   "ia", "sr", "uk", "vi", "hy", "ka"],
        "texts": [
            "The bakery on the corner opens at six, and by seven the bread is gone.",
            "Turn left at the church, then keep going until you see the blue gate.",
            "My grandmother kept bees for forty years and never once got stung.",
            "Der Zug nach Hamburg hat heute leider eine Stunde Verspaetung.",
            "He carried the heavy box up four flights of stairs without a single word.",
            "Listen carefully, because I am only going to explain this once.",
            "La biblioteca cierra a las ocho, pero los lunes abre mas tarde.",
            "Three red apples fell from the tree when the wind picked up after lunch.",
        ],
    },
    "test": {
        "voices": ["la", "mi", "haw", "pap", "io", "bs"],
        "texts": [
            "The lighthouse keeper wrote a letter every evening, though nobody ever answered.",
            "How many more stops until we reach the museum, do you think?",
            "Unser Nachbar repariert sein altes Auto jeden Samstag im Hof.",
            "When the power went out, we played cards by candlelight until very late.",
        ],
    },
}

# General MIDI programs per split.
INSTRUMENTS = {
    "train": [0, 24, 40, 56, 73, 65, 32, 11, 19, 105, 6, 33, 60, 48, 80, 2, 8, 13, 21, 22, 52, 61, 64, 66, 74, 45, 34,
              16, 9, 104, 4, 41, 68, 57, 46, 26, 70],
    "validation": [25, 42, 71, 1, 12, 58],
    "train-more": [5, 43, 69, 59, 14, 27, 72, 3, 7, 15, 17, 18, 20, 23, 28, 30, 31, 35, 36, 38, 39, 44, 47, 49, 50,
                   51, 54, 55, 62, 63, 76, 77, 78, 79, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95,
                   106, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118],
    "test": [10, 29, 37, 53, 67, 75, 107],
}
# Drum kits (bank 128 programs) per split: FluidR3's standard, power, electronic and 808 for
# training, room, brush and orchestra for more, jazz for validation; the test split plays the
# other font's standard kit.
DRUM_KITS = {"train": [0, 16, 24, 25], "train-more": [8, 40, 48], "validation": [32], "test": [0]}
PHRASES_PER_KIT = {"train": 6, "train-more": 6, "validation": 6, "test": 8}
SPEECH_PER_SPLIT = {"train": 224, "train-more": 144, "validation": 20, "test": 24}
PHRASES_PER_INSTRUMENT = {"train": 4, "train-more": 4, "validation": 4, "test": 4}
# The splits' source lists; train-more's clips draw from train's sources and its own.
LISTS = {"train": ["train"], "train-more": ["train", "train-more"], "validation": ["validation"], "test": ["test"]}


def variable_length(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


def write_midi(path, program, rng):
    """One phrase: single notes and chords with rests, 8 to 12 seconds at 120 bpm."""
    ticks = 480
    events = [(0, bytes([0xC0, program]))]
    time = 0
    low = 36 if program in (32, 33, 34, 42, 43, 57, 58, 70) else 52
    base = rng.randint(low, low + 12)
    scale = [0, 2, 4, 5, 7, 9, 11]
    while time < ticks * 16:
        length = rng.choice([ticks // 4, ticks // 2, ticks, ticks * 2])
        rest = rng.choice([0, 0, ticks // 4, ticks // 2, ticks])
        chord = rng.random() < 0.25
        notes = [base + scale[rng.randrange(7)] + 12 * rng.randrange(2)]
        if chord:
            notes += [notes[0] + 4, notes[0] + 7]
        velocity = rng.randint(50, 120)
        for n in notes:
            events.append((time, bytes([0x90, n, velocity])))
        for n in notes:
            events.append((time + length, bytes([0x80, n, 0])))
        time += length + rest
    events.sort(key=lambda e: (e[0], e[1][0] != 0x80))
    track = b""
    last = 0
    for t, data in events:
        track += variable_length(t - last) + data
        last = t
    track += variable_length(ticks) + b"\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, ticks))
        f.write(b"MTrk" + struct.pack(">I", len(track)) + track)


def write_drums(path, kit, rng):
    """A drum pattern on channel 10: kick, snare, hi-hats, toms and cymbals on a sixteenth
    grid, with fills and rests, 8 to 12 seconds at 80 to 150 bpm."""
    ticks = 480
    events = [(0, bytes([0xC9, kit]))]
    step = ticks // 4
    steps = rng.randint(16 * 4, 16 * 6)
    tempo = rng.randint(80, 150)
    hat = rng.choice([42, 44, 46, 51])
    sparse = rng.random() < 0.5
    for i in range(steps):
        time = i * step
        notes = []
        if i % 8 == 0 or (i % 16 == 10 and rng.random() < 0.5):
            notes.append(rng.choice([35, 36]))
        if i % 8 == 4:
            notes.append(rng.choice([38, 40, 39, 37]))
        if (i % 2 == 0 and not sparse) or (i % 4 == 0 and sparse):
            notes.append(hat)
        if i % 16 >= 12 and rng.random() < 0.3:
            notes.append(rng.choice([41, 43, 45, 47, 48, 50]))
        if i % 32 == 0 and rng.random() < 0.4:
            notes.append(rng.choice([49, 57, 52]))
        if i % 16 == 15 and rng.random() < 0.3:
            notes = []  # a rest before the next bar
        for n in notes:
            events.append((time, bytes([0x99, n, rng.randint(50, 120)])))
            events.append((time + step, bytes([0x89, n, 0])))
    events.sort(key=lambda e: (e[0], e[1][0] != 0x89))
    track = variable_length(0) + b"\xff\x51\x03" + (60000000 // tempo).to_bytes(3, "big")
    last = 0
    for t, data in events:
        track += variable_length(t - last) + data
        last = t
    track += variable_length(ticks * 2) + b"\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, ticks))
        f.write(b"MTrk" + struct.pack(">I", len(track)) + track)


def render(stem, split):
    subprocess.run(["fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "0.6", "-r", str(RATE),
                    "-F", stem + ".wav", SOUND_FONTS.get(split, SOUND_FONT), stem + ".mid"],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("outdir")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    os.makedirs(args.outdir, exist_ok=True)

    lines_of = {}
    # The index of a split fixes its random draws: train-more comes last so that the
    # others' sources stay as they were.
    for split_index, split in enumerate(["train", "validation", "test", "train-more"]):
        rng = random.Random(args.seed * 100 + split_index)
        lines = []
        speech = SPEECH[split]
        for i in range(SPEECH_PER_SPLIT[split]):
            voice = speech["voices"][i % len(speech["voices"])]
            variant = rng.choice(["m1", "m2", "m3", "m4", "m7", "f1", "f2", "f3", "f4"])
            text = " ".join(rng.sample(speech["texts"], 2))
            path = os.path.join(args.outdir, f"{split}-speech-{i:03d}.wav")
            subprocess.run(["espeak-ng", "-v", f"{voice}+{variant}", "-s", str(rng.randint(130, 185)),
                            "-p", str(rng.randint(25, 75)), "-g", str(rng.randint(2, 12)), "-w", path, text],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            lines.append(f"speech\t{os.path.abspath(path)}")
        for program in INSTRUMENTS[split]:
            for phrase in range(PHRASES_PER_INSTRUMENT[split]):
                stem = os.path.join(args.outdir, f"{split}-gm{program:03d}-{phrase}")
                write_midi(stem + ".mid", program, rng)
                render(stem, split)
                lines.append(f"instrument\t{os.path.abspath(stem + '.wav')}")
        lines_of[split] = lines
    # Drums after everything else, from a generator of their own, so that the other
    # sources stay as they were.
    drums_of = {split: [] for split in lines_of}
    for split_index, split in enumerate(["train", "validation", "test", "train-more"]):
        rng = random.Random(args.seed * 100 + 50 + split_index)
        for kit in DRUM_KITS[split]:
            for phrase in range(PHRASES_PER_KIT[split]):
                stem = os.path.join(args.outdir, f"{split}-kit{kit:03d}-{phrase}")
                write_drums(stem + ".mid", kit, rng)
                render(stem, split)
                drums_of[split].append(f"instrument\t{os.path.abspath(stem + '.wav')}")
    # The shipped model's lists hold no drums, so that its material is made again as it was;
    # the material of other rooms plays them too.
    for split, parts in LISTS.items():
        with open(os.path.join(args.outdir, f"{split}.list"), "w") as f:
            f.write("\n".join(line for part in parts for line in lines_of[part]) + "\n")
        with open(os.path.join(args.outdir, f"{split}-and-drums.list"), "w") as f:
            f.write("\n".join(line for part in parts for line in lines_of[part] + drums_of[part]) + "\n")


if __name__ == "__main__":
    main()
