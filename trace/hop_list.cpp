// The hop list builder (placeholder until the builder lands).
#include "trace/hop_list.h"
