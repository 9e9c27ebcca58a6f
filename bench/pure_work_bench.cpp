// The work a run does for each file apart from any file access: the
// file-name rule, the path and text functions it rests on, and the ID3v1
// block's parse and render.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/path_functions.h"
#include "id3v1/id3v1_block.h"
#include "id3v1/id3v1_tag.h"
#include "tagging/name_rule.h"

namespace {

using namespace korvalin;

struct FileCase {
    std::string Path, Folder, BaseName;
};

FileCase Case(const std::string& folder, const std::string& baseName) {
    return {folder + "/" + baseName + ".mp3", folder, baseName};
}

// A file of an ordinary collection, in plain ASCII and with accented letters.
const FileCase Ascii =
    Case("/home/user/Music/Rock/Nordlys 12/Album 37 (1997)", "Nordlys 12 - Night Train 451");
const FileCase Accented = Case("/home/user/Music/Folk/Café Måne 14/Album 42 (2002)",
                               "Café Måne 14 - Über den Wolken 507");

void RunNameRule(benchmark::State& state, const FileCase& file, const CurrentTag& current,
                 const StoredTextRule& stored = {}) {
    std::size_t changes = 0;
    for (auto _ : state) {
        const std::vector<FieldUpdate> updates =
            NameRuleChanges(file.BaseName, file.Folder, true, current, stored);
        changes += updates.size();
        benchmark::DoNotOptimize(updates);
    }
    state.counters["changes_per_file"] =
        benchmark::Counter(static_cast<double>(changes) / static_cast<double>(state.iterations()));
    state.SetItemsProcessed(state.iterations());
}

// A rerun: the tag already holds what the name says, nothing changes.
void BM_NameRule_Agrees(benchmark::State& state) {
    RunNameRule(state, Ascii, {"Nordlys 12", "Night Train 451", "Album 37 (1997)"});
}
void BM_NameRule_AgreesAccented(benchmark::State& state) {
    RunNameRule(state, Accented, {"Café Måne 14", "Über den Wolken 507", "Album 42 (2002)"});
}
// The same, compared as ID3v1 stores the values, as an ID3v1 run does.
void BM_NameRule_AgreesAccentedId3v1(benchmark::State& state) {
    RunNameRule(state, Accented, {"Café Måne 14", "Über den Wolken 507", "Album 42 (2002)"},
                Id3v1Tag::StoredText);
}
// A first run: the file has no tag, all three fields change.
void BM_NameRule_NoTag(benchmark::State& state) { RunNameRule(state, Ascii, {"", "", ""}); }
void BM_NameRule_NoTagAccented(benchmark::State& state) {
    RunNameRule(state, Accented, {"", "", ""});
}
BENCHMARK(BM_NameRule_Agrees);
BENCHMARK(BM_NameRule_AgreesAccented);
BENCHMARK(BM_NameRule_AgreesAccentedId3v1);
BENCHMARK(BM_NameRule_NoTag);
BENCHMARK(BM_NameRule_NoTagAccented);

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
