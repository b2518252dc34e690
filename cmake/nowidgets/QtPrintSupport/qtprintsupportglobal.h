// Stands before Qt's own header on the include path of the QtCore libraries only
// (cmake/FolderTargets.cmake): every header of QtPrintSupport includes this one first, so
// a print dialog or printer class included by a data unit stops the build here.
#error "Eine Bibliothek ohne Fenster bindet QtPrintSupport ein; Drucker gehören nach forms/."
