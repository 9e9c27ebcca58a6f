// Generates MP3 collections from tiny valid files: the demo that run.sh tags,
// and the larger trees the benchmarks walk.
//
//   make_collection demo FOLDER
//   make_collection bench FOLDER COUNT [--id3v2 none|some|all|small-unpadded]
//                         [--audio-bytes N] [--tracks-per-album N] [--album-bytes N]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "support/mp3_fixture.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using korvalin::test::Mp3Fixture;
using korvalin::test::TagValues;
using korvalin::test::WriteMp3;

namespace {

void Demo(const fs::path& root) {
    const auto mp3 = [&](const std::string& relative, Mp3Fixture fixture = {}) {
        WriteMp3((root / relative).string(), fixture);
    };
    mp3("Rock/Nordlys - Harbour.mp3");
    mp3("Rock/Dr. Nox - Slow Tide.mp3", {.Id3v1 = TagValues{"Dr. Nox", "Slow Tide", "Rock"}});
    mp3("Rock/Live/Nordlys - Harbour - Live.mp3");
    mp3("Jazz/Best.Of/Harbour.mp3", {.Id3v1 = TagValues{"other", "Old title", "Old album"}});
    mp3("Jazz/Best.Of/Nordlys--Harbour.mp3", {.Id3v1 = TagValues{"NORDLYS", "harbour", "best.of"}});
    mp3("Pop/-Harbour.mp3", {.Id3v1 = TagValues{"Somebody", "Harbour", "Pop"}});
    mp3("Pop/Nordlys-.mp3");
    mp3("Loose - Track.mp3");
    korvalin::test::WriteBytes((root / "Rock/notes.txt").string(), "not an MP3 file\n");
}

// Which files of a bench collection carry a stale ID3v2 tag. SmallUnpadded
// gives every file one that ends at its last frame, as writers that never pad
// leave it, so that a tagger must make each tag grow.
enum class StaleId3v2 { None, Some, All, SmallUnpadded };

// A collection laid out as people keep theirs: genre, artist, album (some
// with a second disc two levels deeper), a cover picture beside the tracks,
// names of ordinary length with some accented letters, a few longer than an
// ID3v1 field and a few with an upper-case extension. Every 7th file has a
// stale ID3v1 tag; stale ID3v2 tags (written by TagLib, so with its padding
// unless asked to be small and unpadded) go on every 11th file, on none or on
// all. Each file holds `frames` MPEG frames of 417 bytes. An album holds
// `tracksPerAlbum` files: 1 makes a collection of singles, a folder per file.
// A stale ID3v2 album of `albumBytes` letters, when given, makes the tag that
// a run replaces (and its undo record keeps) that large.
void Bench(const fs::path& root, long count, StaleId3v2 staleId3v2, int frames, long tracksPerAlbum,
           long albumBytes) {
    static const char* const genres[] = {"Rock",  "Jazz", "Pop",     "Blues",     "Folk",
                                         "Metal", "Soul", "Ambient", "Classical", "Reggae"};
    static const char* const artistNames[] = {
        "Nordlys",           "Dr. Nox",       "Café Måne", "The Harbour Lights",
        "Øystein & Friends", "Ría Sol",       "Kalder",    "Moss Quartet",
        "Les Étoiles",       "Blue Meridian", "Zoë Falk"};
    static const char* const words[] = {"Harbour",     "Slow Tide",
                                        "Night Train", "Über den Wolken",
                                        "Glass",       "Northern Lights",
                                        "River",       "Señal",
                                        "Evening",     "The Long Road Home Through the Valley",
                                        "Echo",        "Ashes"};
    constexpr long albumsPerArtist = 3;
    long lastAlbum = -1;
    for (long i = 0; i < count; ++i) {
        const long album = i / tracksPerAlbum;
        const long track = i % tracksPerAlbum;
        const long artistNumber = album / albumsPerArtist;
        const std::string artist =
            std::string(artistNames[artistNumber % 11]) + " " + std::to_string(artistNumber);
        fs::path folder =
            root / genres[artistNumber % 10] / artist /
            ("Album " + std::to_string(album) + " (" + std::to_string(1960 + album % 60) + ")");
        // Every 10th album holds its second disc two levels deeper.
        if (album % 10 == 7 && track >= tracksPerAlbum / 2) folder = folder / "CD2" / "Bonus";
        if (album != lastAlbum) {
            fs::create_directories(folder);
            korvalin::test::WriteBytes((folder / "folder.jpg").string(), std::string(2048, 'j'));
            lastAlbum = album;
        }
        const std::string song = std::string(words[(i * 5 + album) % 12]) + " " + std::to_string(i);
        const std::string extension = i % 13 == 0 ? ".MP3" : ".mp3";
        Mp3Fixture fixture{.Frames = frames};
        if (i % 7 == 0) fixture.Id3v1 = TagValues{"Stale", "Stale", "Stale"};
        if (staleId3v2 == StaleId3v2::All || staleId3v2 == StaleId3v2::SmallUnpadded ||
            (staleId3v2 == StaleId3v2::Some && i % 11 == 0)) {
            fixture.Id3v2 = TagValues{"Stale", "Stale",
                                      albumBytes > 0 ? std::string(albumBytes, 'a') : "Stale"};
            fixture.Id3v2Padding = staleId3v2 != StaleId3v2::SmallUnpadded;
        }
        WriteMp3((folder / (artist + " - " + song + extension)).string(), fixture);
    }
}

constexpr long FrameBytes = 417;  // what the fixture writes per MPEG frame

int Usage() {
    std::fprintf(
        stderr,
        "usage: make_collection demo FOLDER\n"
        "       make_collection bench FOLDER COUNT [--id3v2 none|some|all|small-unpadded]\n"
        "                             [--audio-bytes N] [--tracks-per-album N]\n"
        "                             [--album-bytes N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "demo" && argc == 3) {
        Demo(argv[2]);
        return 0;
    }
    if (mode != "bench" || argc < 4) return Usage();
    StaleId3v2 staleId3v2 = StaleId3v2::Some;
    int frames = Mp3Fixture{}.Frames;
    long tracksPerAlbum = 12;
    long albumBytes = 0;
    for (int i = 4; i < argc; i += 2) {
        const std::string_view option = argv[i];
        const std::string_view value = i + 1 < argc ? argv[i + 1] : "";
        if (option == "--id3v2") {
            if (value == "none") {
                staleId3v2 = StaleId3v2::None;
            } else if (value == "some") {
                staleId3v2 = StaleId3v2::Some;
            } else if (value == "all") {
                staleId3v2 = StaleId3v2::All;
            } else if (value == "small-unpadded") {
                staleId3v2 = StaleId3v2::SmallUnpadded;
            } else {
                std::fprintf(stderr,
                             "make_collection: --id3v2 takes none, some, all or small-unpadded\n");
                return 2;
            }
        } else if (option == "--audio-bytes") {
            // Whole frames only, so that every byte of audio is a valid frame:
            // the least number of them that holds N bytes.
            const long bytes = std::atol(std::string(value).c_str());
            if (bytes < 1 || bytes > (1L << 30)) {
                std::fprintf(stderr, "make_collection: --audio-bytes takes 1 to 1073741824\n");
                return 2;
            }
            frames = static_cast<int>((bytes + FrameBytes - 1) / FrameBytes);
        } else if (option == "--tracks-per-album") {
            tracksPerAlbum = std::atol(std::string(value).c_str());
            if (tracksPerAlbum < 1 || tracksPerAlbum > 1000) {
                std::fprintf(stderr, "make_collection: --tracks-per-album takes 1 to 1000\n");
                return 2;
            }
        } else if (option == "--album-bytes") {
            albumBytes = std::atol(std::string(value).c_str());
            if (albumBytes < 1 || albumBytes > (16L << 20)) {
                std::fprintf(stderr, "make_collection: --album-bytes takes 1 to 16777216\n");
                return 2;
            }
        } else {
            return Usage();
        }
    }
    Bench(argv[2], std::atol(argv[3]), staleId3v2, frames, tracksPerAlbum, albumBytes);
    return 0;
}
