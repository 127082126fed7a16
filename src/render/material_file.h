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

#include <functional>
#include <string>

#include "frame/messages.h"   // MessageOutputInterface (only the inline form below uses it)
#include "mesh/mesh_load.h"   // MaterialFileLoader

class RenderSystem;
struct MaterialData;

// Receives each message of the loader as one finished line.
using MaterialMessageSink = std::function<void(const char* line)>;

// Loads the material file `fileName` into `slot` (which must be null) through the
// render system's pools: a file already pooled under the same key (canonical,
// lower case) is shared without reading anything. Each message is formatted
// (fileName as given first; at most 1023 bytes, as MessageOutputInterface::outputf
// cuts) and sent to `sink` (skipped when empty). False, with slot null, when
// slot was not null ("Invalid parameter"), or the file cannot be opened, has
// fewer than 11 lines, lacks "Material"/"eof" or names an unknown type. Maps that
// fail to load, an illegal specular power and a failed blend only add a message.
bool loadMaterialFileTo(const MaterialMessageSink& sink, MaterialData*& slot, RenderSystem& renderSystem,
                        const char* fileName);

// The same with the application's message sink (null: no messages). Inline, so
// the device-free library never depends on the sink's out-of-line parts.
inline bool loadMaterialFile(MessageOutputInterface* sink, MaterialData*& slot, RenderSystem& renderSystem,
                             const char* fileName) {
    if (!sink) return loadMaterialFileTo(nullptr, slot, renderSystem, fileName);
    return loadMaterialFileTo([sink](const char* line) { sink->output(line); }, slot, renderSystem, fileName);
}

// The application's material file reader for loadMeshFile: loads through
// `renderSystem`, appending each message line to the caller's list. The
// returned reference belongs to the mesh, which gives it back through the render
// system (MaterialLender).
MaterialFileLoader materialFileLoaderFor(RenderSystem& renderSystem);
