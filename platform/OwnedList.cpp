/*
 * Builds and throws the one index error that CheckListIndex raises.
 */
#include "platform/OwnedList.h"

void RaiseListIndexError(qsizetype index)
{
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}
