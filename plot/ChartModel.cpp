#include "ChartModel.h"

// Every member built once with the plain point, so that the model stands without the
// drawing engine.
template class ChartModel<ChartPoint>;
