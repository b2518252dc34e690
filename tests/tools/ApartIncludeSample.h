#pragma once

// A balance-engine unit that slipped a personnel-cost include in: the layer check must find
// it (LayerCheck.FindsAPersonnelCostIncludeInTheBalanceEngine).
#include "personnelcost/report/uHalvoniPanelDefs.h"
