#include "support/fontwarmup.h"

// The system's fonts need no reading ahead here.
FontWarmUp::FontWarmUp() = default;

FontWarmUp::~FontWarmUp() = default;

void FontWarmUp::wait() {}
