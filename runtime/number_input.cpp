// Reading numbers from a text stream.
#include "internal.h"

bool ParseInteger(const TText*, int32_t* value) { *value = 0; return false; }
bool ParseReal(const TText*, long double* value) { *value = 0; return false; }

void ReadInteger(TTextStream*, int32_t* destination) { *destination = 0; }
void ReadReal(TTextStream*, long double* destination) { *destination = 0; }
