// Every header of the runtime's parts, for the test-only drivers and the
// benchmark driver, which exercise the parts directly. Programs include
// console.h; each part includes the headers of what it uses.
#pragma once

#include "console.h"
#include "extended.h"
#include "fpu_control.h"
#include "frame.h"
#include "memory.h"
#include "number_input.h"
#include "real_output.h"
#include "run_time_errors.h"
#include "streams.h"
#include "system.h"
#include "traps.h"
