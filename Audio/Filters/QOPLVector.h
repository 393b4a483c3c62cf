#pragma once
// The element-wise vector operations of the QOPL op library, for op
// programs that combine blocks arithmetically. Each takes one call record
// and works on call->count elements: o is args[0] (written at every index),
// a to d are args[1] to args[4], s is call->scalar. A count of 0 or less
// does nothing. In-place forms read and write o only at the same index.
//
// Threads: whichever thread owns the blocks; nothing is shared or allocated.
#include "Audio/Filters/QOPL.h"

namespace dax {

void qoplCopy(QOPLCallRecord* call); // o = a
void qoplFillScalar(QOPLCallRecord* call); // o = s
void qoplFillFirst(QOPLCallRecord* call); // o = a[0]
void qoplClear(QOPLCallRecord* call); // o = 0
void qoplAddScalar(QOPLCallRecord* call); // o = a + s
void qoplAddFirstInPlace(QOPLCallRecord* call); // o += a[0]
void qoplAdd(QOPLCallRecord* call); // o = a + b
void qoplAddInPlace(QOPLCallRecord* call); // o += a
void qoplAdd3(QOPLCallRecord* call); // o = a + b + c
void qoplAdd4(QOPLCallRecord* call); // o = a + b + c + d
void qoplSubtract(QOPLCallRecord* call); // o = a - b
void qoplScale(QOPLCallRecord* call); // o = a s
void qoplScaleInPlace(QOPLCallRecord* call); // o *= s
void qoplMultiply(QOPLCallRecord* call); // o = a b
void qoplMultiplyInPlace(QOPLCallRecord* call); // o *= a
void qoplMulAddScalar(QOPLCallRecord* call); // o = a s + b
void qoplMacScalar(QOPLCallRecord* call); // o += a s
void qoplMac(QOPLCallRecord* call); // o += a b
void qoplDivide(QOPLCallRecord* call); // o = a / b
void qoplSumScaled(QOPLCallRecord* call); // o = (a + b) s
void qoplSum3Scaled(QOPLCallRecord* call); // o = (a + b + c) s
void qoplWeightedSum(QOPLCallRecord* call); // o = a c[0] + b c[1]
void qoplXfadeScalar(QOPLCallRecord* call); // o = (a - b) s + b
void qoplXfadeArray(QOPLCallRecord* call); // o = (a - b) c + b
void qoplXfadeArrayScaled(QOPLCallRecord* call); // o = ((a - b) c + b) s
void qoplMax(QOPLCallRecord* call); // o = max(a, b)
void qoplMaxInPlace(QOPLCallRecord* call); // o = max(o, a)
void qoplMax3(QOPLCallRecord* call); // o = max(a, b, c)
void qoplMax4(QOPLCallRecord* call); // o = max(a, b, c, d)
void qoplMin(QOPLCallRecord* call); // o = min(a, b)
void qoplMin3(QOPLCallRecord* call); // o = min(a, b, c)
void qoplMin4(QOPLCallRecord* call); // o = min(a, b, c, d)
void qoplAbs(QOPLCallRecord* call); // o = a with the sign bit cleared
void qoplSqrt(QOPLCallRecord* call); // o = sqrt(a)
// o = s above s, -s below -s, else a; a NaN fails the first test and gives s.
void qoplClip(QOPLCallRecord* call);

} // namespace dax
