/*
 * Declares the playlist subcommands and links each to the function that runs it. Every row of
 * PlaylistCommands names a declaring function, which binds arguments to an options struct, and a
 * running function that takes the same struct. The declaring functions only describe and bind;
 * apart from the range of --max-entries and the required arguments, they check nothing, so the
 * rest is left to the running functions. The footers are fixed texts shown with each subcommand's
 * help.
 */
#include "cli/playlist_command.h"

#include <CLI/CLI.hpp>
#include <cstdint>

#include "cli/playlist_check.h"
#include "cli/playlist_copy.h"
#include "cli/playlist_expand.h"
#include "cli/playlist_make.h"

namespace korvalin {

namespace {

// A raw string: line breaks and the backslash in the second example reach the terminal as typed,
// and the text starts right after the opening parenthesis so that no blank line comes first. As an
// example of the numbering it promises, 250 files with --max-entries 100 give NAME1 to NAME3, the
// last with 50 entries, while --max-entries 25 gives ten playlists, NAME01 to NAME10.
constexpr const char* MakeFooter =
    R"(Without --max-entries, one playlist is written: DIR/NAME.m3u, replaced whole.
With --max-entries N the files are split into numbered playlists of N entries,
NAME1.m3u, NAME2.m3u, ... (NAME01.m3u, ... from 10 playlists on); the numbered
playlists of NAME that DIR held before go to the desktop trash first. With
--dated, the date and a run number follow NAME (NAME26-03-05_1_1.m3u), so that
the playlists of earlier runs stay. Each line is a file's absolute path, a
folder's files in name order before those of its subfolders. Links to files
are listed; links to folders are not entered.

Examples:
  korvalin playlist make ~/Music/Rock                 ~/Music/Rock/Rock.m3u
  korvalin playlist make ~/Music --recursive --shuffle --max-entries 100 \
      --name 'Mix ' --out ~/Playlists                 ~/Playlists/Mix 1.m3u, ...

Exit status:
  0  done
  1  done, but a folder could not be read, a playlist could not be written or
     an old one could not be moved to the trash; or the output could not be
     written
  2  usage error, FOLDER missing, or no file matches; nothing was touched
)";

// The 64 MiB here is plain text, as in the next two footers, and has to be changed by hand
// together with the limit it describes.
constexpr const char* CheckFooter =
    R"(An entry leads to a file when it names a regular file that is not hidden;
relative entries are taken from the playlist's folder, and a link to a
playlist is followed to it. URL entries (http://...) stay. A playlist is
rewritten only when an entry goes, through a copy that replaces it whole:
comment lines stay, an #EXTINF line goes with its entry, lines end in CR LF.
A playlist is read only when it is a regular file of at most 64 MiB; a folder,
a FIFO, a socket or a device is reported as what it is, never waited on.

Exit status:
  0  done
  1  a playlist could not be read or written (the others are still checked),
     or the output could not be written
  2  usage error; nothing was touched
)";

// The two kinds of entry are treated differently: a folder gives the files directly in it, a
// playlist gives its own entries. Statuses 1 and 2 differ in whether FILE exists: a missing one is
// refused, an unreadable one is an error.
constexpr const char* ExpandFooter =
    R"(Each entry that names a folder becomes the files of the types directly in it,
in name order; each entry that names an M3U playlist (.m3u) becomes its entries
of the types, taken from its folder. Other entries stay as they are. Relative
entries are taken from FILE's folder; the new entries are absolute paths. FILE
is rewritten through a copy that replaces it whole; comment lines stay. FILE
and the playlists it names are read only when they are regular files of at
most 64 MiB.

Exit status:
  0  done (also when no entry names a folder or a playlist: FILE stays as it is)
  1  FILE or a playlist it names could not be read (also when it is no
     regular file, or larger than 64 MiB), or FILE could not be written (it is
     left as it was); or the output could not be written
  2  usage error or no such FILE; nothing was touched
)";

// Status 1 can leave part of the work done, as the copies made before the failure stay; status 2
// promises that neither folder was changed.
constexpr const char* CopyFooter =
    R"(The numbered playlists of NAME (NAME1.m3u, NAME01.m3u, ...) are copied from
FROM into TO, which is made when missing; those of NAME that TO held before go
to the desktop trash first. NAME.m3u and other names are left alone, and a link
in FROM is not copied, nor one larger than 64 MiB. Each copy replaces its
target whole.

Exit status:
  0  done
  1  a playlist could not be copied (those before it were) or an old one could
     not be moved to the trash; or the output could not be written
  2  usage error, FROM missing or holding no numbered playlist of NAME, or FROM
     and TO the same folder; nothing was touched
)";

// An option left out keeps the value its field had before parsing. The defaults named in these
// help texts are only words, so they must be kept in step with the code that supplies them.
void DeclareMake(CLI::App& make, PlaylistMakeOptions& options) {
    make.footer(MakeFooter);
    make.add_option("FOLDER", options.Folder, "the folder whose files are listed")->required();
    make.add_option("--name", options.Name, "the playlists' name (default: FOLDER's own name)")
        ->option_text("NAME");
    make.add_option("--pattern", options.Pattern,
                    "which files: masks separated by \",\", ignoring case (default *.mp3)")
        ->option_text("PATTERN");
    make.add_flag("--recursive", options.Recursive, "take the files of the subfolders too");
    // CLI11 refuses a value outside the range while parsing, so 0, which would ask for playlists
    // without entries, ends as a usage error before any file is listed. Both bounds are written as
    // std::int64_t because Range takes its type from them.
    make.add_option("--max-entries", options.MaxEntries,
                    "split into numbered playlists of N entries (default: one playlist)")
        ->check(CLI::Range(std::int64_t{1}, std::int64_t{1'000'000'000}))
        ->option_text("N");
    make.add_flag("--shuffle", options.Shuffle, "list the files in random order, each once");
    make.add_flag("--dated", options.Dated, "put the date and a run number after NAME");
    make.add_option("--out", options.Out,
                    "write the playlists into DIR, made when missing (default FOLDER)")
        ->option_text("DIR");
}

void DeclareCheck(CLI::App& check, PlaylistCheckOptions& options) {
    check.footer(CheckFooter);
    // Bound to a vector, so it takes one or more names: `check a.m3u b.m3u` fills Files with both,
    // in that order. Being required, it refuses an empty list.
    check.add_option("FILE", options.Files, "the playlists to check")->required();
    check.add_flag("-n,--dry-run", options.DryRun, "list what would be removed, change nothing");
}

void DeclareExpand(CLI::App& expand, PlaylistExpandOptions& options) {
    expand.footer(ExpandFooter);
    // Required means only that a name was typed; whether such a file exists is not looked at here.
    expand.add_option("FILE", options.File, "the playlist to expand")->required();
    expand
        .add_option("--types", options.Types,
                    "which files: extensions separated by \",\" (default mp3)")
        ->option_text("TYPES");
}

void DeclareCopy(CLI::App& copy, PlaylistCopyOptions& options) {
    copy.footer(CopyFooter);
    // CLI11 fills positional arguments in the order they are declared: `copy Mix A B` sets Name to
    // Mix, From to A and To to B. Swapping these statements would silently change what users'
    // existing command lines mean, turning source into target.
    copy.add_option("NAME", options.Name, "the playlists' name, without number and .m3u")
        ->required();
    copy.add_option("FROM", options.From, "the folder that holds them")->required();
    copy.add_option("TO", options.To, "the folder to copy them into")->required();
}

// The declaring and the running function of a row must agree on the options struct, since the
// second reads what the first has bound.
const Command PlaylistCommands[] = {
    {"make", "Write a playlist, or numbered playlists, of the files in FOLDER.", DeclareMake,
     RunPlaylistMake},
    {"check", "Remove the entries that no longer lead to a file, and list them.", DeclareCheck,
     RunPlaylistCheck},
    {"expand", "Replace the folder and playlist entries of FILE by the files they hold.",
     DeclareExpand, RunPlaylistExpand},
    {"copy", "Copy the numbered playlists of NAME from FROM to TO.", DeclareCopy, RunPlaylistCopy},
};

}  // namespace

void DeclarePlaylistCommands(CLI::App& playlist, Subcommands& commands) {
    // Exactly one subcommand per call: `korvalin playlist` without one is a usage error rather
    // than a run that does nothing.
    playlist.require_subcommand(1, 1);
    commands.Declare(playlist, PlaylistCommands);
}

}  // namespace korvalin
