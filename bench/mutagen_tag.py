#!/usr/bin/python3
"""The peer that bench/run.sh holds Korvalin's ID3v2 first run against: one
python3-mutagen process doing the same job over a folder.

    /usr/bin/python3 bench/mutagen_tag.py FOLDER

Every .mp3 file under FOLDER (any case of the extension, links not followed)
gets TPE1, TIT2 and TALB from its name and folder by the rule Korvalin follows
for "Artist - Song.mp3": the artist is the text before the first " - ", the
song the rest, the album the name of the file's folder. A name without " - "
gives the song, and the artist "UNKNOWN" when the tag has none. A file whose
three frames already agree (ignoring case and surrounding blanks) is left as it
is; any other is saved as ID3v2.3, its tag created when there is none. An
ID3v1 tag that is there is updated, the nearest mutagen comes to leaving it.

Nothing is flushed to disk: the benchmark times this and then `sync`.
Exit status 1 when a file could not be tagged (each one is named on stderr).
"""
import os
import sys

from mutagen.id3 import ID3, TALB, TIT2, TPE1, Encoding, ID3NoHeaderError

SEPARATOR = " - "


def agrees(frame, text):
    return (frame is not None and len(frame.text) == 1
            and str(frame.text[0]).strip().casefold() == text.strip().casefold())


def tag(path):
    folder, name = os.path.split(path)
    stem = os.path.splitext(name)[0]
    try:
        # Only the ID3v2 tag counts, as for Korvalin's --tag id3v2.
        tags = ID3(path, load_v1=False)
    except ID3NoHeaderError:
        tags = ID3()
    artist, separator, song = stem.partition(SEPARATOR)
    if not separator:
        song = stem
        artist = str(tags["TPE1"].text[0]) if "TPE1" in tags and tags["TPE1"].text else "UNKNOWN"
    wanted = {"TPE1": (TPE1, artist), "TIT2": (TIT2, song), "TALB": (TALB, os.path.basename(folder))}
    if all(agrees(tags.get(key), text) for key, (_, text) in wanted.items()):
        return
    for key, (frame, text) in wanted.items():
        tags.setall(key, [frame(encoding=Encoding.UTF8, text=[text])])
    tags.save(path, v2_version=3)


def main():
    if len(sys.argv) != 2:
        print("usage: mutagen_tag.py FOLDER", file=sys.stderr)
        return 2
    if not os.path.isdir(sys.argv[1]):
        print(f"mutagen_tag.py: {sys.argv[1]}: not a folder", file=sys.stderr)
        return 2
    failed = 0
    for folder, _, names in os.walk(sys.argv[1]):
        for name in names:
            path = os.path.join(folder, name)
            if not name.lower().endswith(".mp3") or os.path.islink(path):
                continue
            try:
                tag(path)
            except Exception as error:  # one bad file must not end the run
                print(f"mutagen_tag.py: {path}: {error}", file=sys.stderr)
                failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
