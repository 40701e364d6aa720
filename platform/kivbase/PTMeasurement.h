// Measurements in options that pages write like CSS lengths, read against a reference length:
//     a number (not a boolean)          that many pixels               200      -> 200
//     a text of a decimal number        that many pixels               "200"    -> 200
//     the same followed by "px"         that many pixels               "12.5px" -> 12.5
//     the same followed by "%"          that share of the reference    "50%"    -> reference / 2
// ASCII spaces around the text are ignored, and so is the case of "px". Anything else (another
// unit, "auto", an empty text, a result that is not finite, nothing at all) answers -1, the value
// callers test for; a measurement that comes out as exactly -1 is therefore indistinguishable from
// a failure, as callers of the engine expect. Negative values are measured and left to the caller.
#pragma once

#include "platform/runtime/Object.h"

// The measurement `value` gives against `reference`, or -1 (see above).
double PT_Parse_GetMeasurement(const rt::Object* value, double reference);
