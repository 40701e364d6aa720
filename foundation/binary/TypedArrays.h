// Every typed array class.
#pragma once

#include "foundation/binary/Int8Array.h"
#include "foundation/binary/Uint8Array.h"
#include "foundation/binary/Uint8ClampedArray.h"
#include "foundation/binary/Int16Array.h"
#include "foundation/binary/Uint16Array.h"
#include "foundation/binary/Int32Array.h"
#include "foundation/binary/Uint32Array.h"
#include "foundation/binary/Float32Array.h"
#include "foundation/binary/Float64Array.h"
#include "foundation/binary/BigInt64Array.h"
#include "foundation/binary/BigUint64Array.h"
