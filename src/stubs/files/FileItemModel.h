#pragma once

// The file record's header. Stand-in: only the list a record belongs to, which the file browser
// is told to show.
namespace FileSystem {

enum TypeFile : int { Unlisted = 0, Incomings = 1, Outgoings = 2, Favorites = 3 };

} // namespace FileSystem
