#pragma once
// Moves and links that hold once they returned, for the steps a record or a queue commit relies on:
// a flat file moved into its backup or error directory, a receipt file delivered into the download
// directory. A rename or link changes directory entries only; without a flush of the directory a power
// cut can undo it after the record was written or the message committed, or keep the removal of the old
// name and drop the new one. Each operation here flushes every directory it changed before it returns.
// POSIX: fsync of the directories. Windows: MoveFileEx with MOVEFILE_WRITE_THROUGH for a move; NTFS
// writes a new link's entry through its journal before CreateHardLink returns, and FlushFileBuffers
// puts the linked file's record on disk.
//
// Each returns 0 or the platform's error number (errno on POSIX): EEXIST when the target name is
// taken (nothing changed), EXDEV when the two names lie on different file systems.
#include <string>
#include <string_view>

namespace platform {

// Flushes the entries of directory `dir` to disk.
int SyncDirectory(std::string_view dir);

// The directory part of a path ("" for a bare name, meaning the current directory).
std::string DirectoryPart(std::string_view path);

// Creates one directory level and flushes its parent, also when it was there already (an earlier pass
// may have made it and died before the flush), but only once in a process for the same directory
// (the same path, not removed and made anew since). 0 when the directory is there afterwards.
int CreateDirectoryDurably(std::string_view path);

// Renames `from` to `to`, never replacing a file there, and flushes the target's directory and then
// the source's: once it returns, a power cut leaves the file under its new name only.
int MoveFileDurably(std::string_view from, std::string_view to);

// Renames `from` to `to` as MoveFileDurably does, but leaves the flushes to the caller, for moves made
// durable together: SyncDirectory of the target's directory, then of the source's, before anything
// relies on the move. Where a rename writes through by itself (Windows), it does so here too.
int MoveFileUnflushed(std::string_view from, std::string_view to);

// Gives the file `from` the further name `to` (a hard link: no copy, no temporary, the whole file or
// nothing appears under `to`), never replacing a file there, and flushes the target's directory.
int LinkFileDurably(std::string_view from, std::string_view to);

// Removes a name and flushes its directory; ENOENT when it is missing.
int RemoveFileDurably(std::string_view path);

// How many names the file at `path` has (1 for a plain file; more once LinkFileDurably gave it another).
// 0 when it cannot be read.
unsigned LinkCount(std::string_view path);
// True when the two paths name the same file (one is a link of the other).
bool SameFile(std::string_view a, std::string_view b);

}  // namespace platform
