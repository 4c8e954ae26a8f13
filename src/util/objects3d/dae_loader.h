// Loading a COLLADA document for the show: the reader (dae_reader.h) fills the tables, with
// images looked for through the archive's loose files, and a second step makes the materials'
// textures, as GL textures or, for tools that have no GL context, only decoded.
// Depends on: util/objects3d (reader, records), util/texture (material textures), util/data
// (images are requested through the archive).
#pragma once

#include <vector>

#include "util/objects3d/dae_reader.h"
#include "util/objects3d/objects3d.h"

// What the second step makes of the images: GL textures (a context is needed), or nothing
// but a check that each one decodes as a run decodes it, so that a tool without a display
// fails where a run would.
enum class MaterialImages { TEXTURES, DECODED_ONLY };

// The images of tables read from a converted scene, material by material, diffuse first.
std::vector<MaterialImage> material_images(const SceneTables& tables);

// Makes the textures in the order given; one that cannot be loaded is fatal ("Failed to load
// texture <path>").
void make_material_textures(SceneTables& tables, const std::vector<MaterialImage>& images, MaterialImages make);

// Reads the file into `tables`, which must be empty, and makes its textures.
void load_collada(const char* file_name, SceneTables& tables, MaterialImages make = MaterialImages::TEXTURES,
                  DaeNotes* notes = nullptr);
