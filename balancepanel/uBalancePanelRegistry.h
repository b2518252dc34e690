#pragma once

// The registration of the engine's streamable classes. Kept apart from the class units so a
// program's start-up can call it without taking in the engine's definitions.

#include <QtCore/QStringList>

// Registers every streamable class of the engine (the thirteen column kinds and TRowObject)
// with the component-class registry (foundation/uPropertyStream), so a report
// stream creates them by class name, and installs the caption column a new grid starts
// with. Called by the programs at start; may run more than once.
void RegisterBalancePanelClasses();
// The class names RegisterBalancePanelClasses registers, in its order.
QStringList BalancePanelClassNames();
