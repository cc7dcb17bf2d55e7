// The location database reader (placeholder until the reader lands).
#include "location/location.h"
