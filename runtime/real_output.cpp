// Text form of x87 extended reals.
#include "internal.h"

void FormatReal(long double, int32_t, int32_t, int32_t, TText* text) {
  text[0] = 0;
}

void WriteReal(TTextStream* stream, long double value, int32_t kind,
               int32_t width, int32_t decimals) {
  if (PendingIoError != 0) return;
  uint8_t text[256];
  FormatReal(value, kind, width, decimals, text);
  WriteText(stream, text, width);
}
