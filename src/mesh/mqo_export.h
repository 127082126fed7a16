// exportMetasequoia ("Export Metasequoia"): writes the mesh as a Metasequoia
// document ("Format Text Ver 1.0").
//
// Document: the header, a Material chunk with one line per material, one object
// "obj0" with its fixed lines, a vertex chunk (the working copy's positions times
// the scale, z times -scale when mirrored) and a face chunk (the working copy's
// face indices in stored order, the face's material, and u, v of the chosen
// texture coordinate set of each corner as stored, no flip), then "Eof". Every
// line ends with CR LF. Numbers are formatted exactly as the C printf conversions
// "%.2f", "%.3f", "%.4f", "%.5f", "%u" and "%d" print them (formatFixed below
// gives the same bytes, NaN and infinity included, without the cost of printf).
//
// Material values, from the material's colours (all arithmetic in single
// precision; avg(c) = (c.r + c.g + c.b) * 0.33333334f; eps = 2^-22):
//   m = max(D.r, D.g, D.b); (r, g, b) = D.rgb * (1/m) when |m| >= eps, else D.rgb;
//   k = 1 / avg(r, g, b) when |avg(r, g, b)| >= eps, else 0;
//   col = (r, g, b, D.a)  dif = avg(D) * k  amb = avg(A)  emi = avg(E) * k
//   spc = avg(S)  power = P  tex = the file name as loaded ("" when none).
//
// Policy on input the format cannot hold: a file name with a double quote or a
// line break would end the tex("...") text early and corrupt the document, so
// the export is refused instead (a name of any length is written whole). Faces
// that use a vertex past the vertex count, a working copy that does not match the
// mesh, and a texture set the mesh does not have are refused before anything is
// written. The file is written to a temporary name beside the target and renamed
// over it, so a failure never leaves a half-written file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "edit/edit_context.h"

// The "Export options" the dialog asks for; the defaults are the dialog's.
struct MqoExportOptions {
    float scale = 100.0f;      // every coordinate is multiplied by it
    bool mirrorZ = true;       // z is multiplied by -scale instead of scale
    int32_t texCoordSet = 0;   // TEXCOORD usage index written as UV: 0, or 1 when the mesh has a second set
};

// The dialog's three fields read by the runtime's rules: the scale as atof reads
// it (text that is not a number gives 0; beyond float range gives infinity), the
// other two as atoi reads them (leading number, else 0; clamped to 32 bits);
// mirror Z is on when its number is not 0.
MqoExportOptions mqoOptionsFromText(const char* scale, const char* mirrorZ, const char* texCoordSet);

// Builds the whole document in memory. False, with `out` empty and `reason` (may
// be null) saying why, for the refusals listed above.
bool writeMetasequoia(const PmMeshObj& obj, const MeshCache& cache, bool hasSecondTexCoord,
                      const MqoExportOptions& options, std::string& out, std::string* reason = nullptr);

// The command: writes the document to `path` (temporary file, then rename). On
// false it has shown "Failed to Export mesh to MQO" (caption "Failed") through
// ctx.show and `reason` (may be null) says why; no file is left at `path` that was
// not there before, and an existing one is untouched.
bool exportMetasequoia(const EditContext& ctx, const char* path, const MqoExportOptions& options,
                       std::string* reason = nullptr);

// Writes `value` as printf("%.*f", decimals, (double)value) does with the C
// locale (round half to even on exact ties, "-0.000" for negative zero, "nan",
// "-nan", "inf", "-inf"), without the terminator; returns the length. decimals
// 0..9; `out` needs room for kFixedMaxChars.
constexpr size_t kFixedMaxChars = 64;
size_t formatFixed(char* out, float value, int decimals);
