/*
 * Offers no relabel object here: callers get a null pointer.
 */
#include "support/volumerelabel.h"

std::unique_ptr<VolumeRelabel> makeVolumeRelabel(QObject*) {
    return nullptr;
}
