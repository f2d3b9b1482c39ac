// The details of the conversions, after the table (conversion_details.cpp).
#pragma once

#include "conversions.h"

// The latencies, and each value's figures and floor in the double kind.
void ValueDetails(const TConversions& c, TReport& report);
// Each value's figures and floor in each kind, and the texts.
void KindDetails(const TConversions& c, TReport& report);
