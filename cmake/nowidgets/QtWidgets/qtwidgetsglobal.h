// Stands before Qt's own header on the include path of the QtCore libraries only
// (cmake/FolderTargets.cmake): every header of QtWidgets includes this one first, so a
// window class included by a data, service or reader unit stops the build here.
#error "Eine Bibliothek ohne Fenster bindet QtWidgets ein; Fenster gehören nach forms/."
