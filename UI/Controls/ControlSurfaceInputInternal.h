#pragma once
// A small helper shared by the control surface's pointer input sources
// (ControlSurfaceInput.cpp, ControlSurfaceGestures.cpp). Private to them.
//
// Ownership: nothing. Threads: any (a pure function).

namespace dax {

namespace {

inline double clamp01(double v)
{
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

} // namespace

} // namespace dax
