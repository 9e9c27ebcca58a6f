// Prints the tags of MP3 files as TagLib reads them, one line per file, so that
// a script can compare what two runs wrote (for example the Windows program's
// under Wine with the Linux program's):
//
//   read_tags FILE...
//   FILE<TAB>v1 ARTIST|TITLE|ALBUM<TAB>v2 ARTIST|TITLE|ALBUM
//
// A missing tag is written "v1 -" or "v2 -"; the texts are UTF-8.
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <cstdio>
#include <string>

namespace {

std::string Fields(const TagLib::Tag* tag) {
    if (tag == nullptr) return "-";
    return tag->artist().to8Bit(true) + "|" + tag->title().to8Bit(true) + "|" +
           tag->album().to8Bit(true);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: read_tags FILE...\n");
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        TagLib::MPEG::File file(argv[i], false);
        if (!file.isValid()) {
            std::fprintf(stderr, "read_tags: %s: not readable as MPEG audio\n", argv[i]);
            status = 1;
            continue;
        }
        const TagLib::Tag* v1 = file.hasID3v1Tag() ? file.ID3v1Tag() : nullptr;
        const TagLib::Tag* v2 = file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr;
        std::printf("%s\tv1 %s\tv2 %s\n", argv[i], Fields(v1).c_str(), Fields(v2).c_str());
    }
    return status;
}
