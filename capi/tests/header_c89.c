/* Compiled with -std=c89 -pedantic-errors: quarmelc.h must stay plain C89. */
#include "quarmelc.h"

int QuarmelHeaderIsC89(void) {
  QuarmelC_ProgressCallback callback = 0;
  return QUARMELC_OK + QUARMEL_VERSION * 0 + (QUARMELC_CANCELLED - QUARMELC_CANCELLED) +
         (callback != 0);
}
