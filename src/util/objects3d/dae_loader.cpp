// The second step of a COLLADA load: the reader has named the images; here they become textures.
// Depends on: util/objects3d (reader, records), util/texture, util/data.

#include "util/objects3d/dae_loader.h"

#include <memory>

#include "platform/fatal.h"
#include "util/data/data.h"
#include "util/texture/image.h"

// Walks the materials in table order and emits a diffuse entry before a glow entry for each
// material that names them. Materials with neither name add nothing, and the stored material
// number is the table index. For example, a material at index 2 that has only a glow name gives
// {2, true, name}.
std::vector<MaterialImage> material_images(const SceneTables& tables) {
    std::vector<MaterialImage> images;
    for (size_t i = 0; i < tables.materials.size(); ++i) {
        const Material& m = *tables.materials[i];
        if (!m.diff_tex_fname.empty()) images.push_back({static_cast<int32_t>(i), false, m.diff_tex_fname});
        if (!m.glow_tex_fname.empty()) images.push_back({static_cast<int32_t>(i), true, m.glow_tex_fname});
    }
    return images;
}

// With DECODED_ONLY, each image is decoded into a local and dropped, so the materials are left
// untouched. Otherwise the texture is moved into the glow or diffuse slot of its material, and a
// later entry for the same slot replaces an earlier one. Any failure is fatal.
void make_material_textures(SceneTables& tables, const std::vector<MaterialImage>& images, MaterialImages make) {
    for (const MaterialImage& image : images) {
        const char* path = image.path.c_str();
        if (make == MaterialImages::DECODED_ONLY) {
            DecodedImage decoded;
            if (!data_file_exists(path) || !decode_image_file(path, decoded)) ZV_FATAL("Failed to load texture %s", path);
            continue;
        }
        auto texture = std::make_unique<Texture>();
        if (!texture->load(path)) ZV_FATAL("Failed to load texture %s", path);
        ZV_ASSERT_CMP(static_cast<size_t>(image.material), <, tables.materials.size());
        Material& material = *tables.materials[static_cast<size_t>(image.material)];
        (image.glow ? material.glow_tex : material.diff_tex) = std::move(texture);
    }
}

// The reader checks for images with data_file_exists and collects their requests into `images`.
// Textures are made only after the whole document has been read, so a document that fails to read
// never opens an image.
void load_collada(const char* file_name, SceneTables& tables, MaterialImages make, DaeNotes* notes) {
    std::vector<MaterialImage> images;
    read_collada_file(file_name, tables, {data_file_exists, notes, &images});
    make_material_textures(tables, images, make);
}
