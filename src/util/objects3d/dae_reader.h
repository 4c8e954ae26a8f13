// The COLLADA 1.4 reader: turns the supported subset of a document (triangles, polygons,
// polylists, triangle strips and fans with positions, normals and one set of texture
// coordinates, phong-style materials, perspective and orthographic cameras, point, directional
// and ambient lights, skins whose joints name nodes by id or sid, and rotate, translate and
// matrix channels, a matrix also by its sid, grouped in nested animations; nodes copied by
// <instance_node>) from UTF-8 or UTF-16 into the eight tables of a scene, in memory only. Ids
// and references are lower-cased; anything outside the subset is skipped (and noted) or ends
// the program with a fatal report; an index from the file is checked before it is used.
// It makes no GL object and looks for no file: whether an image is there is asked of the
// caller, and the images the materials are drawn with are handed back for a second step
// (dae_loader.h) to make textures of.
// Depends on: TinyXML, util/objects3d (the records).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "util/objects3d/objects3d.h"

// What a load left out of the document or draws otherwise than the document says, one line
// each in the order met: for an author to read before the scene goes in the show.
using DaeNotes = std::vector<std::string>;

// Whether an image is there under `path`. An image is looked for under a few names (as
// written, beside the document, lower-cased); the first one this says is there is used.
using DaeImageSearch = bool (*)(const char* path);

// An image a material is drawn with: the material's index in its table, which of its two
// textures, and the path the image was found under.
struct MaterialImage {
    int32_t material = 0;
    bool glow = false;
    std::string path;
};

// What reading asks of its caller and gives back besides the tables.
struct DaeReading {
    // Null: no image is there, and every textured surface is drawn untextured.
    DaeImageSearch image_exists = nullptr;
    // Null: nothing is noted, except an image not found, which is logged.
    DaeNotes* notes = nullptr;
    // The images, in the order the effects ask for them (a packed build stores them in the
    // order their textures are made); null: not wanted.
    std::vector<MaterialImage>* images = nullptr;
};

// Fills `tables`, which must be empty, from the document in the file: its master node
// "Master node" first. The file is read as it is named, never through the archive.
void read_collada_file(const char* file_name, SceneTables& tables, const DaeReading& reading);
// The same for a document already in memory; `file_name` names it in reports and gives the
// folder that image paths are relative to.
void read_collada(const char* text, size_t length, const char* file_name, SceneTables& tables,
                  const DaeReading& reading);
