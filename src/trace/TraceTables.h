#pragma once
// The evidence index's tables, version by version: what each step of PRAGMA user_version does to an
// index of the version before (doc/formats.md, "Evidence index"). Only TraceIndex uses it.
#include <sqlite3.h>

namespace trace {

// Runs the step that takes the tables from `version` - 1 to `version` (1 makes them in an empty
// file), inside the caller's transaction. SQLITE_OK or the error.
int MigrationStep(sqlite3* db, int version);

}  // namespace trace
