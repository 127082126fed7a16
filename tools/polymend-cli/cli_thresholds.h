// The tangent-frame thresholds of "normals" and "tangents": --partial-edge,
// --normal-edge and --singular, each a number, rounded to single precision as
// the dialogs do; a flag left out keeps the value passed in (the dialog's default).
#pragma once

#include "cli.h"

// False when a flag is given without a number (the caller prints the usage).
inline bool cliThresholds(const CliArgs& a, float& partialEdge, float& normalEdge, float& singularPoint) {
    double p, n, s;
    if (!a.number("--partial-edge", partialEdge, p) || !a.number("--normal-edge", normalEdge, n) ||
        !a.number("--singular", singularPoint, s))
        return false;
    partialEdge = float(p), normalEdge = float(n), singularPoint = float(s);
    return true;
}
