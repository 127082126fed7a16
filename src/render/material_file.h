// Reading material definition files ("udt").
//
// Format: a text file of at least 11 lines (entries as TextFileLoader splits
// them; later lines ignored, no trimming):
//   1 "Material"   2 type name (MaterialTypeTable, exact case)
//   3 ambient (atof)   4 specular "r,g,b" (%f,%f,%f; missing parts 0)
//   5 specular power (atof)   6 gpv (atof)
//   7..10 DiffuseMap, NormalMap, SpecularMap, EmissiveMap: a file name relative
//        to the material file's folder, or a line beginning with "!" for none
//   11 "eof"
// A map line is read only when the type uses that map (the DiffuseMap always).
#pragma once

#include <string>

#include "mesh/mesh_load.h"  // MaterialFileLoader

class MessageOutputInterface;
class RenderSystem;
struct MaterialData;

// Loads the material file `fileName` into `slot` (which must be null) through the
// render system's pools: a file already pooled under the same key (canonical,
// lower case) is shared without reading anything. Messages go to sink->outputf
// with fileName as given (skipped for a null sink). False, with slot null, when
// slot was not null ("Invalid parameter"), or the file cannot be opened, has
// fewer than 11 lines, lacks "Material"/"eof" or names an unknown type. Maps that
// fail to load, an illegal specular power and a failed blend only add a message.
bool loadMaterialFile(MessageOutputInterface* sink, MaterialData*& slot, RenderSystem& renderSystem,
                      const char* fileName);

// The application's material file reader for loadMeshFile: loads through
// `renderSystem`, appending each message line to the caller's list. The
// returned reference belongs to the mesh, which gives it back through the render
// system (MaterialLender). Needs MessageOutputInterface::outputf, which the
// application's message library defines.
MaterialFileLoader materialFileLoaderFor(RenderSystem& renderSystem);
