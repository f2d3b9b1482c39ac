// The fixed mix of values on which the real conversions are timed: typical
// values, the smallest double and a value near the top of the extended
// range. Shared by the i386 driver and the host program.
#pragma once

constexpr int kMixCount = 8;

// Values handed to the text conversion, as x87 extended values.
constexpr long double kMixValues[kMixCount] = {
    2.5L, -0.5L, 1.0L / 3.0L, 123456.789L,
    6.02214076E23L, 1E300L, 0x1p-1074L, 1E4930L,
};

// Tokens handed to the number parser: the same values as text.
constexpr const char* kMixTokens[kMixCount] = {
    "2.5", "-0.5", "0.333333333333333", "123456.789",
    "6.02214076E+23", "1e300", "4.9406564584124654E-324", "1e4930",
};

// Each measurement is the median of this many batches, each batch long
// enough to last at least kBatchNanoseconds.
constexpr int kBatches = 21;
constexpr long long kBatchNanoseconds = 2000000;
