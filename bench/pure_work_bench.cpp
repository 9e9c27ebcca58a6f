// The work a run does for each file apart from any file access: the
// file-name rules with an in-memory tag writer, the path and text functions
// they rest on, and the ID3v1 block's parse and render.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "id3v1/id3v1_block.h"
#include "base/path_functions.h"
#include "tagging/run_guard.h"
#include "tagging/tag_object.h"
#include "tagging/update_file_tag.h"

namespace {

using namespace korvalin;

// Stands for a tag writer whose file holds `stored`: Read brings the stored
// values back, Save keeps what was set.
class MemoryTag final : public TagObject {
public:
    struct Values {
        std::string Artist, Song, Album;
    };
    explicit MemoryTag(Values stored) : stored_(std::move(stored)) {}

    void FileName(const std::string& path) override { path_ = path; }
    void BindFile(FileHandle file) override { path_ = file.Path(); }
    void Read() override { held_ = stored_; }
    std::string Artist() override { return held_.Artist; }
    void Artist(const std::string& value) override { held_.Artist = value; }
    std::string Song() override { return held_.Song; }
    void Song(const std::string& value) override { held_.Song = value; }
    std::string Album() override { return held_.Album; }
    void Album(const std::string& value) override { held_.Album = value; }
    SaveOutcome Save() override {
        ++saves_;
        return SaveOutcome::Written;
    }
    long Saves() const { return saves_; }

private:
    Values stored_;
    Values held_;
    std::string path_;
    long saves_ = 0;
};

struct FileCase {
    std::string Path, Folder, BaseName;
};

FileCase Case(const std::string& folder, const std::string& baseName) {
    return {folder + "/" + baseName + ".mp3", folder, baseName};
}

// A file of an ordinary collection, in plain ASCII and with accented letters.
const FileCase Ascii = Case("/home/user/Music/Rock/Nordlys 12/Album 37 (1997)", "Nordlys 12 - Night Train 451");
const FileCase Accented =
    Case("/home/user/Music/Folk/Café Måne 14/Album 42 (2002)", "Café Måne 14 - Über den Wolken 507");

void RunUpdate(benchmark::State& state, const FileCase& file, MemoryTag::Values stored) {
    MemoryTag tag(std::move(stored));
    long errors = 0;
    RunGuard guard([&](const ErrorRecord&, const std::string&) { ++errors; });
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            UpdateFileTag(tag, file.Folder, file.BaseName, true, guard));
    }
    if (errors != 0) state.SkipWithError("the rules logged errors");
    state.counters["saves_per_file"] =
        benchmark::Counter(static_cast<double>(tag.Saves()) / static_cast<double>(state.iterations()));
    state.SetItemsProcessed(state.iterations());
}

// A rerun: the tag already holds what the name says, nothing is set.
void BM_UpdateFileTag_Agrees(benchmark::State& state) {
    RunUpdate(state, Ascii, {"Nordlys 12", "Night Train 451", "Album 37 (1997)"});
}
void BM_UpdateFileTag_AgreesAccented(benchmark::State& state) {
    RunUpdate(state, Accented, {"Café Måne 14", "Über den Wolken 507", "Album 42 (2002)"});
}
// A first run: the file has no tag, all three fields are set.
void BM_UpdateFileTag_NoTag(benchmark::State& state) { RunUpdate(state, Ascii, {}); }
void BM_UpdateFileTag_NoTagAccented(benchmark::State& state) { RunUpdate(state, Accented, {}); }
BENCHMARK(BM_UpdateFileTag_Agrees);
BENCHMARK(BM_UpdateFileTag_AgreesAccented);
BENCHMARK(BM_UpdateFileTag_NoTag);
BENCHMARK(BM_UpdateFileTag_NoTagAccented);

// The three parts the run takes of every listed path.
void BM_SplitPath(benchmark::State& state) {
    const int part = static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(SplitPath(Accented.Path, part, true));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SplitPath)->Arg(PathFolder)->Arg(PathExtension)->Arg(PathBaseName);

void BM_SplitText(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(SplitText(Accented.BaseName, "-", true));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SplitText);

void BM_SameText(benchmark::State& state, std::string a, std::string b) {
    for (auto _ : state) benchmark::DoNotOptimize(SameText(a, b));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK_CAPTURE(BM_SameText, ascii_equal, "Night Train 451", " night train 451 ");
BENCHMARK_CAPTURE(BM_SameText, ascii_differ, "Stale", "Night Train 451");
BENCHMARK_CAPTURE(BM_SameText, accented_equal, "Über den Wolken 507", "über den wolken 507");

Id3v1Fields TypicalFields() {
    Id3v1Fields fields;
    fields.Song = "Über den Wolken 507";
    fields.Artist = "Café Måne 14";
    fields.Album = "Album 42 (2002)";
    fields.Year = 2002;
    fields.SongNumber = 7;
    fields.Genre = 80;
    return fields;
}

void BM_ParseId3v1Block(benchmark::State& state) {
    const Id3v1Block block = RenderId3v1Block(TypicalFields());
    for (auto _ : state) benchmark::DoNotOptimize(ParseId3v1Block(block));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ParseId3v1Block);

void BM_RenderId3v1Block(benchmark::State& state) {
    const Id3v1Fields fields = TypicalFields();
    for (auto _ : state) benchmark::DoNotOptimize(RenderId3v1Block(fields));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RenderId3v1Block);

}  // namespace

BENCHMARK_MAIN();
