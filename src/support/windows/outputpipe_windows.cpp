#include "support/outputpipe.h"

// Windows has no SIGPIPE: a write to a closed pipe already fails.
void reportBrokenPipesAsErrors() {}
