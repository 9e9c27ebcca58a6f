#include "tagging/top_level_playlists.h"

#include <optional>
#include <utility>

#include "base/path_functions.h"
#include "base/text.h"
#include "playlist/playlist_names.h"

namespace korvalin {

void TopLevelPlaylists::Add(std::string filePath, std::size_t folder, RunGuard& guard) {
    const std::size_t firstLevel = listing_.Folders[folder].FirstLevel;
    if (firstLevel == NoFolder) return;  // directly in the start folder
    const std::string& name = listing_.Folders[firstLevel].Name;
    if (Trim(name).empty()) return;

    PlaylistBuilder* playlist = nullptr;
    guard.Step([&] {
        const auto [found, added] = index_.try_emplace(firstLevel, playlists_.size());
        if (added) {
            auto created = std::make_unique<PlaylistBuilder>();
            created->SinglePlaylist(true);
            created->Folder(listing_.Folders[firstLevel].Path);
            created->Prefix("All" + name);
            playlists_.push_back({firstLevel, std::move(created)});
        }
        playlist = playlists_[found->second].Builder.get();
    });
    if (playlist != nullptr) guard.Step([&] { playlist->Add(std::move(filePath)); });
}

void TopLevelPlaylists::SaveAll(const FolderHandle& start, RunGuard& guard, UndoRecorder* undo) {
    const std::string lastFile = guard.CurrentFile();
    ListedFolders folders(start, listing_);
    for (const Playlist& playlist : playlists_) {
        PlaylistBuilder& builder = *playlist.Builder;
        // A playlist that cannot be written is named itself, not the last MP3
        // file taken up, which has nothing to do with it.
        guard.CurrentFile(PlaylistFileName(builder.Folder(), builder.Prefix(), ""));
        guard.Step([&] {
            const FolderHandle& folder = folders.Open(playlist.Folder);
            const std::string name = PlaylistName(builder.Prefix(), "");
            std::optional<std::string> old;
            if (undo != nullptr && folder.EntryStatus(name)) {
                old = folder.OpenFile(name, FileAccess::Read).ReadAll();
            }
            builder.SaveInto(folder);
            if (undo != nullptr) {
                undo->Replaced(JoinPath(listing_.Folders[playlist.Folder].Name, name), folder, name,
                               old);
            }
        });
        // A name holding a line break cannot be one playlist line; the builder
        // leaves it out, and the log must say so.
        for (const std::string& entry : builder.LeftOutEntries()) {
            guard.Report({errors::InvalidArgument, "TopLevelPlaylists",
                          "Left out of the playlist in " + builder.Folder() +
                              ": the file name holds a line break."},
                         entry);
        }
    }
    guard.CurrentFile(lastFile);
}

}  // namespace korvalin
