// The text form of x87 extended reals (real_output.cpp).
#pragma once

#include "console.h"

extern "C" {

void FormatReal(long double value, int32_t kind, int32_t width,
                int32_t decimals, TText* text);

}  // extern "C"
