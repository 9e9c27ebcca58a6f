// The playlist reader on a file that holds any bytes: PlaylistBuilder::Load,
// held to the lines that AtEndOfFile and ReadTextLine read from the file.
//
// Input: the playlist file's content.

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/c_file.h"
#include "platform/read_text_line.h"
#include "playlist/playlist_builder.h"

namespace {

using namespace korvalin;
using fuzz::Require;

bool IsComment(const std::string& line) {
    const std::size_t first = line.find_first_not_of(' ');
    return first != std::string::npos && line[first] == '#';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz::MaxInputSize) return -1;
    static const fuzz::FuzzFolder folder;
    const std::string content(reinterpret_cast<const char*>(data), size);
    const std::string path = folder.File("input.m3u");
    fuzz::WriteFileBytes(path, content);

    // The line reader alone gives the lines of the line-break rule.
    std::vector<std::string> lines;
    {
        const CFile file = OpenCFile(path, "rb");
        Require(file != nullptr, "cannot open the playlist");
        while (!AtEndOfFile(file.get())) lines.push_back(ReadTextLine(file.get()));
    }
    Require(lines == fuzz::LinesOf(content), "ReadTextLine split the file into other lines");

    std::vector<std::string> expected;
    for (const std::string& line : lines) {
        if (!IsComment(line)) expected.push_back(line);
    }

    PlaylistBuilder playlist;
    playlist.Add("left over from before");
    playlist.Load(path, false);
    const std::vector<std::string> loaded = playlist.Entries();
    Require(loaded == expected, "Load did not give the file's lines less its comments");

    playlist.Load(path, true);
    std::vector<std::string> twice = expected;
    twice.insert(twice.end(), expected.begin(), expected.end());
    Require(playlist.Entries() == twice, "Load with append did not add behind the entries");

    // A playlist that Save writes from the entries reads back one for one.
    PlaylistBuilder written;
    for (const std::string& entry : loaded) written.Add(entry);
    written.Folder(folder.Path());
    written.Prefix("saved");
    written.SinglePlaylist(true);
    written.Save();
    Require(written.LeftOutEntries().empty(), "Save left out an entry without line breaks");
    PlaylistBuilder reread;
    reread.Load(folder.File("saved.m3u"), false);
    Require(reread.Entries() == loaded, "a saved playlist did not read back as it was written");
    return 0;
}
