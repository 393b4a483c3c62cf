#pragma once
// Thin file-system and desktop services under the framework's string type.
// Paths are CString texts with "/" as the separator; a "\" is accepted
// wherever a path is handed to the system and turned into "/". Boolean
// results are true on success; they carry no error detail.
#include "Core/System/ErrorChain.h"
#include "Core/Text/String.h"
#include "Core/Text/StringList.h"

#include <cstdint>

namespace dax {

struct ByteBuffer;

// The NUL-terminated UTF-8 form of a path handed to the system ("\" written
// as "/"); the buffer's size counts the NUL.
void pathToNativeUTF8(ByteBuffer& out, const CString& path);

// True when path is an existing directory; true for the empty path.
bool pathIsDirectory(const CString& path);
// True when path exists; true for the empty path.
bool fileExists(const CString& path);
// The modification time in whole seconds; false (time untouched) when path
// does not exist.
bool getFileTime(const CString& path, int64_t& time);
// True when a or b does not exist, or a was modified before b (whole seconds).
bool isFileOlder(const CString& a, const CString& b);
bool deleteFile(const CString& path);
bool renameFile(const CString& oldPath, const CString& newPath);

// The process's working folder with a trailing "/"; empty when unknown.
void getCurrentFolder(CString& out);
// An absolute, "/"-separated path without "/./" and "/../" parts; a relative
// path is taken from the working folder.
void makeAbsolutePath(CString& out, const CString& path);
// The framework's folder form: separators turned into single "/", blanks
// before the first separator dropped, a leading "/" (or "X:/" for a drive
// form); trailingSeparator adds a final "/".
void normaliseFolderPath(CString& path, bool trailingSeparator);
// Makes every missing folder of path (mode 755); false at the first folder
// that cannot be made (the folders made before stay).
bool createFolderPath(const CString& path);

// The user's preferences folder with a trailing "/", or empty.
void getUserPreferencesFolder(CString& out);
// The machine-wide preferences folder with a trailing "/", or empty.
void getLocalPreferencesFolder(CString& out);

// An entry found by CSystem::collectFiles.
struct CollectedFile {
    CString name;          // the entry's own name
    bool isFolder = false; // false for files
};

// Full path -> entry, in framework text order.
using CollectedFileMap = CStringKeyMap<CollectedFile>;

class CSystem {
public:
    // Adds the files of folder whose lower-cased names match the patterns
    // (none of exclude, and one of include unless include is empty; patterns
    // in lower case) to map. With recurse, subfolders are walked too and,
    // with includeFolders, entered into the map themselves. Names that start
    // with "." are skipped. Fails only on a folder that cannot be opened.
    static ErrorChain* collectFiles(const CString& folder, bool recurse, bool includeFolders, CollectedFileMap& map,
                                    const CStringList& include, const CStringList& exclude);
};

// A notice for the user. A plug-in shows no desktop box of its own: the
// notice is written to the log.
void showNotice(const CString& title, const CString& message, int32_t level);

// A question for the user. Written to the log like a notice; with nobody to
// answer, the default button is not taken: the result is false.
bool askConfirmation(const CString& title, const CString& message, const CString& defaultButton,
                     const CString& alternateButton);

} // namespace dax
