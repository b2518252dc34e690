#pragma once

#include <QtCore/QString>

// Folders and paths. Folder results end with "/". Stored paths may use "\" or "/";
// where a path starts, "/" counts like "\" (".\" and "./", "\\" and "//").

// Shell folder numbers understood by GetSpecialFolder (the Windows numbering).
enum : int {
    CSIDL_DESKTOP = 0x00,
    CSIDL_PERSONAL = 0x05,
    CSIDL_MYMUSIC = 0x0d,
    CSIDL_MYVIDEO = 0x0e,
    CSIDL_FONTS = 0x14,
    CSIDL_APPDATA = 0x1a,
    CSIDL_LOCAL_APPDATA = 0x1c,
    CSIDL_INTERNET_CACHE = 0x20,
    CSIDL_MYPICTURES = 0x27,
};

// The temporary folder with a trailing "/".
QString GetTempDir();
// The folder of that shell folder number for the current user, with a trailing "/";
// the temporary folder for a number we do not know or a folder the system lacks.
QString GetSpecialFolder(int csidl);
// Where per-user data lives (the generic data folder, e.g. ~/.local/share/).
QString GetAppDataFolder();
// The folder of the running program with a trailing "/".
QString GetProgramFolder();

// Path relative to baseDir: ".\x" and "\x" give baseDir + "x"; "C:..." and "\\server..."
// come back unchanged, and so does a local absolute path "/x" (on this system "/" at the
// start names the root, not the base folder); anything else is baseDir + path.
QString ExpandRelativePath(const QString &path, const QString &baseDir);
QString ExpandProgramPath(const QString &path);
// A path inside the program folder (exact, case-sensitive) as "./rest"; others unchanged.
QString MakeProgramRelativePath(const QString &path);
// The characters after the last "\", "/" or ":".
QString FileNamePart(const QString &path);
