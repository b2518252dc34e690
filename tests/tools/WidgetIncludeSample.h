#pragma once

// A data unit that slipped a widget include in: the layer check must find it, although no
// symbol of it is used (LayerCheck.FindsAWidgetIncludeInASource).
#include <QtWidgets/QWidget>
