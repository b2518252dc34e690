// A unit of a QtCore library with a widget include: it must not build
// (LayerCheck.AWidgetIncludeInACoreLibraryFailsToBuild).
#include "WidgetIncludeSample.h"
