#pragma once
// Thin file-system wrappers. Each returns 0 or the platform's error number (errno on POSIX), so a
// caller can tell "target exists" (EEXIST) from other causes.
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileStatus.h"

namespace platform {

// The separator written where the station joins a directory and a name. Directories taken from
// settings already end with it.
inline constexpr char kPathSep = '/';
inline constexpr std::string_view kPathSepText = "/";

struct FileInfo {
    std::string name;  // name only, no directory
    // What the name itself is: a symbolic link is described, never followed (its times are its own).
    FileKind kind = FileKind::Other;
    bool isDirectory = false;
    bool readOnly = false;
    bool hidden = false;  // name starts with '.'
    // Creation time when the file system records it (birth time), else the earliest of the times it
    // offers (status change, modification); see creationIsBirth.
    std::time_t creationTime = 0;
    bool creationIsBirth = false;
    std::time_t accessTime = 0;
    std::time_t writeTime = 0;
    std::uint64_t size = 0;
};

// Lists the entries of `dir` whose names match `pattern` without case ("*.mft", "*", "a?c.*"; '*' and
// '?' are the only wildcards). "." and ".." are left out. Returns 0 or the error of opening `dir`.
int FindFiles(std::string_view dir, std::string_view pattern, std::vector<FileInfo>& out);

// Returns the information of one path; 0 or the error.
int StatFile(std::string_view path, FileInfo& out);

// Case-insensitive wildcard match of a name against a pattern.
bool MatchWildcard(std::string_view pattern, std::string_view name);

bool FileExists(std::string_view path);
bool IsDirectory(std::string_view path);
// Whether files can be made in the directory `dir`, asked without writing: 0, or EROFS (a read-only
// file system), EACCES (no right to), ENOENT. Windows tells only whether it exists (0 or ENOENT).
int DirectoryWritable(std::string_view dir);

// Reads a whole file; 0 or the error.
int ReadWholeFile(std::string_view path, std::string& out);
// Creates or truncates and writes; 0 or the error.
int WriteWholeFile(std::string_view path, std::string_view data);
// Appends (creating the file when missing); 0 or the error. One write call per append. A symbolic
// link under the name is never followed (ELOOP on POSIX): an append goes into the file named, not into
// whatever someone pointed a link at.
int AppendToFile(std::string_view path, std::string_view data);
// Appends and flushes the data to disk before returning (for a new file its directory entry too), for
// what must survive a crash once the call returned. On a failure the file is cut back to its length
// before the call, so no piece of the data stays. 0 or the error.
int AppendToFileDurably(std::string_view path, std::string_view data);
// Creates a new file holding `data`, flushed to disk with its directory entry. EEXIST, with the file
// left alone, when the name is taken; after any other failure no file of that name is left. 0 or the
// error. Without `withDirectory` the directory is not flushed: for many files made in one directory
// and flushed once with SyncDirectory (DurableFile.h) before anything relies on them.
int CreateFileDurably(std::string_view path, std::string_view data, bool withDirectory = true);
// Writes to a temporary file beside `path`, flushes it and renames it over `path`; 0 or the error.
int WriteFileAtomically(std::string_view path, std::string_view data);
// Cuts a file back to `size` bytes and flushes it; 0 or the error.
int TruncateFile(std::string_view path, std::uint64_t size);

// Where a file is written before it is renamed into place: a hidden name in the same directory, so a
// write cut short by a crash leaves a dot file that no "*.ext" pattern or listing of visible files
// takes for the real one.
std::string TemporaryPathFor(std::string_view path);

// Copies a file. With failIfExists an existing target gives EEXIST and is left alone. The copy is
// written under a temporary name and renamed into place, so a reader never sees half a file.
int CopyFile(std::string_view from, std::string_view to, bool failIfExists);
// Renames a file; an existing target gives EEXIST unless `replace`.
int MoveFile(std::string_view from, std::string_view to, bool replace = false);
// Lets everyone read and run a file the station wrote (mode 0755), as a generated script needs; 0 or
// the error.
int MakeExecutable(std::string_view path);
// Removes a file; 0 or the error (ENOENT when missing).
int RemoveFile(std::string_view path);
// Hides a file or directory from listings of visible files: the hidden attribute on Windows; elsewhere
// a name beginning with '.' is hidden already and nothing changes. 0 or the error.
int HideFile(std::string_view path);
// Creates one directory level; EEXIST when it is already there.
int CreateDirectory(std::string_view path);
// Creates every missing level of a path; 0 when it exists afterwards.
int CreateDirectories(std::string_view path);

// The process's working directory (without a trailing separator), and changing it.
std::string GetCurrentDirectory();
int SetCurrentDirectory(std::string_view path);

// A readable text for an error number (UTF-8/ASCII, for logs and terminals).
std::string ErrorText(int error);

}  // namespace platform
