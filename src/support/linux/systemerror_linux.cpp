/*
 * Hands the code to errnoText, as Linux's native error codes are errno values.
 */
#include "support/systemerror.h"

namespace syserr {

QString nativeText(unsigned long code) {
    return errnoText(int(code));
}

} // namespace syserr
