#!/usr/bin/env python3
"""Writes the seed corpus of the conversion fuzzer: small valid and nearly
valid collections.  Deterministic; run it from anywhere:
    fuzz/make_corpus.py [FOLDER]   (default: fuzz/corpus beside this file)

An input is two little-endian 16-bit lengths (index bytes, album bytes),
then the index, album and song files' bytes."""
import os
import struct
import sys


def text(value, capacity, length=None):
    data = value.encode("latin-1")[:capacity]
    n = len(data) if length is None else length
    return bytes([n]) + data + bytes(capacity - len(data))


def index(album_no, first_song, song_count, t1="Index", mark=0, lengths=None):
    lengths = lengths or {}
    return (text(t1, 30, lengths.get("t1")) + text("Second index text", 50) + text("third", 10)
            + text(album_no, 4, lengths.get("album")) + text(first_song, 6, lengths.get("first"))
            + text(song_count, 3, lengths.get("count")) + bytes([mark]))


def album(title, byte1=0, long_length=None):
    return (text(title, 30, long_length) + text("Artist of " + title, 50) + text("Label", 25)
            + text("Genre", 20) + text("1987", 15) + text("CD", 10) + text("A12", 6)
            + text("Y", 1) + bytes([byte1]) + text("Shelf 3", 15) + text("Bought 1991", 15)
            + text("ok", 8))


def song(title, long_length=None):
    return (text(title, 50, long_length) + text("Composer", 30) + text("3:45", 5) + text("A", 1)
            + text("1", 1) + text("120", 3))


def entry(ndx, alb, sng):
    return struct.pack("<HH", len(ndx), len(alb)) + ndx + alb + sng


ALBUMS = album("Blue Harbour Nights", 7) + album("Quiet Fields") + album("Copper Skyline", 255)
SONGS = b"".join(song(t) for t in ["Lanterns", "Low Tide", "Gull Song", "Morning Ferry",
                                     "Salt Roads", "Field Notes"])
SMALL = (index("0", "0", "3", "Harbour", 1) + index("2", "0", "0", "Empty one", 2)
         + index("1", "2", "03", "Fields", 255) + index("0", "5", "1", "Again"))

SEEDS = {
    "small": entry(SMALL, ALBUMS, SONGS),
    "one-album-no-songs": entry(index("0", "0", "0"), album("Solo"), b""),
    "empty-index": entry(b"", ALBUMS, SONGS),
    "album-past-end": entry(index("3", "0", "1"), ALBUMS, SONGS),
    "negative-album": entry(index("-1", "0", "1"), ALBUMS, SONGS),
    "song-count-letters": entry(index("0", "0", "abc"), ALBUMS, SONGS),
    "first-song-hex": entry(index("1", "$2", "2") + index("0", " 4", "+2"), ALBUMS, SONGS),
    "negative-first-song": entry(index("0", "-5", "3"), ALBUMS, SONGS),
    "songs-past-end": entry(index("0", "4", "5"), ALBUMS, SONGS),
    "lengths-past-capacity": entry(
        index("0", "1", "2", "Long", 3, {"t1": 200, "album": 9, "first": 255, "count": 4})
        + index("0", "0", "1"), album("Wide", 1, 250) + ALBUMS, song("Far", 99) + SONGS),
    "stale-bytes": entry(index("2", "0", "2", "A much longer first text") + index("0", "3", "1", "x"),
                         ALBUMS, SONGS),
    "partial-records": entry(SMALL + b"\x05tail", ALBUMS + b"\x01", SONGS + b"\x02\x03"),
    "wrapping-song-count": entry(index("0", "0", "-65535"), ALBUMS, SONGS),
}


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus")
    os.makedirs(folder, exist_ok=True)
    for name, data in sorted(SEEDS.items()):
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
    print(f"{len(SEEDS)} seeds in {folder}")


if __name__ == "__main__":
    main()
