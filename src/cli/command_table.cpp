/*
 * Holds the table that ties each command's name and help text to the function that declares its
 * arguments and the one that runs it. The playlist and log rows share RunChosenCommand, because
 * their arguments are themselves a Subcommands object.
 */
#include "cli/command_table.h"

#include "cli/log_command.h"
#include "cli/playlist_command.h"
#include "cli/tag_command.h"
#include "cli/undo_command.h"

namespace korvalin {

std::span<const Command> Commands() {
    // Static, so the span returned stays valid after the call; the rows are built on the first
    // call.
    static const Command commands[] = {
        {"tag", "Tag every MP3 file under FOLDER from its name and folder.", DeclareTagCommand,
         RunTagCommand},
        {"undo", "Put back what the last run on FOLDER changed: tags, modes and playlists.",
         DeclareUndoCommand, RunUndoCommand},
        {"playlist", "Make, check, expand and copy M3U playlists.", DeclarePlaylistCommands,
         RunChosenCommand},
        {"log", "Archive, trim or find the run log.", DeclareLogCommands, RunChosenCommand},
    };
    return commands;
}

}  // namespace korvalin
