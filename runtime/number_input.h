// The conversions of number tokens (number_input.cpp).
#pragma once

#include "console.h"

extern "C" {

bool ParseInteger(const TText* token, int32_t* value);
bool ParseReal(const TText* token, long double* value);

}  // extern "C"
