#include "tagging/top_level_playlists.h"

#include <utility>

#include "platform/path_functions.h"
#include "platform/text.h"
#include "playlist/playlist_names.h"

namespace korvalin {

TopLevelPlaylists::TopLevelPlaylists(const std::string& startFolder)
    : start_(AddBackslash(startFolder)) {}

void TopLevelPlaylists::Add(std::string filePath, const std::string& folderPath, RunGuard& guard) {
    // The folder's path below the start folder, ending with a separator; empty
    // for a file directly in the start folder.
    std::string relative;
    guard.Step([&] {
        const std::string folder = AddBackslash(folderPath);
        relative = folder.size() > start_.size() ? folder.substr(start_.size()) : std::string();
    });
    std::string top;
    guard.Step([&] { top = GetField(relative, 1, std::string(1, NativeStyle.Separator)); });
    if (guard.Test([&] { return Trim(top).empty(); })) return;

    CPlayList* playlist = nullptr;
    guard.Step([&] {
        const std::string key = AddBackslash(start_ + top) + top + ".m3u";
        const auto [found, added] = index_.try_emplace(FoldCase(key), playlists_.size());
        if (added) {
            auto created = std::make_unique<CPlayList>();
            created->NoSplits(true);
            created->PlsPath(start_ + top);
            created->PlsPrefix("All" + top);
            playlists_.push_back(std::move(created));
        }
        playlist = playlists_[found->second].get();
    });
    if (playlist != nullptr) guard.Step([&] { playlist->AddFile(std::move(filePath)); });
}

void TopLevelPlaylists::SaveAll(RunGuard& guard) {
    const std::string lastFile = guard.CurrentFile();
    for (const auto& playlist : playlists_) {
        // A playlist that cannot be written is named itself, not the last MP3
        // file taken up, which has nothing to do with it.
        guard.CurrentFile(PlaylistFileName(playlist->PlsPath(), playlist->PlsPrefix(), ""));
        guard.Step([&] { playlist->Save(); });
        // A name holding a line break cannot be one playlist line; the builder
        // leaves it out, and the log must say so.
        for (const std::string& entry : playlist->GetLastLeftOutEntries()) {
            guard.Report({errors::InvalidArgument, "TopLevelPlaylists",
                          "Left out of the playlist in " + playlist->PlsPath() +
                              ": the file name holds a line break."},
                         entry);
        }
    }
    guard.CurrentFile(lastFile);
}

}  // namespace korvalin
