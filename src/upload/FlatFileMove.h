#pragma once
// Moving a flat file out of the upload directory into a dated subdirectory of its backup or error
// directory. A rename, never a copy: the file is either still where it was or wholly in its new place;
// and a durable one: the new directory and the rename are flushed to disk before the move returns, so
// a power cut after the pass recorded the file cannot undo the move or lose the file with its dated
// directory.
#include <string>
#include <string_view>

#include "platform/Clock.h"

namespace upload {

// MoveFlatFile: moved under its own name / moved under a changed name / not moved.
inline constexpr int kMoved = 0;
inline constexpr int kMovedRenamed = 1;
inline constexpr int kNotMoved = -1;

// Moves the file at `fullPath` into `targetDir` (ending with the separator) + today's YYYYMMDD + the
// separator, creating that one directory level when missing. A target of the same name that exists
// already is kept: the file gets "." and a pseudo-random number appended to its name, again and again
// until the rename succeeds. Returns kMoved (logged), kMovedRenamed, or kNotMoved when the rename fails
// for any other cause (logged under `module`; the file stays where it is). The log lines show the
// names as ShownName writes them. A symbolic link is moved as the link, never its target. `movedTo`, when
// given, receives the new path. With `flushed` false the rename is left unflushed
// (platform::MoveFileUnflushed): the caller flushes the two directories before relying on it.
int MoveFlatFile(std::string_view module, std::string_view fullPath, std::string_view targetDir,
                 const platform::Clock& clock, std::string* movedTo = nullptr, bool flushed = true);

}  // namespace upload
