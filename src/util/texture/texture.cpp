/*
 * Wraps OpenGL textures: 2D textures decoded from image files through decode_image_file, empty
 * storage (mipmapped or multisampled) for rendering into, and cube maps put together from six 2D
 * textures. Each path first sets the fields, then create() makes the GL object, uploads any
 * pixels, builds or allocates the mipmap chain and drops the CPU copy. A static list of textures
 * loaded from files, kept current by load, the move operations and the destructor, lets
 * reload_file upload a changed image again to every texture that uses it. Every call needs a
 * current GL context.
 */
#include "util/texture/texture.h"

#include <GL/glu.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include "platform/fatal.h"
#include "platform/lower_case.h"
#include "util/texture/image.h"

namespace {

// Looks for "ati " in the lower-cased vendor string; a null vendor string counts as not ATI.
bool driver_is_ati() {
    const char* vendor = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
    return lower_case(vendor ? vendor : "").find("ati ") != std::string::npos;
}

// Trilinear filtering with the driver's largest anisotropy for mipmapped textures; the given
// filters otherwise, which 2D textures set on GL_TEXTURE_2D whatever their target.
void set_filtering(GLenum target, GLenum plain_target, bool mipmaps, GLint min_filter, GLint mag_filter) {
    // With mipmaps the caller's filters are ignored.
    if (mipmaps) {
        GLfloat anisotropy = 1.0f;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
        glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    } else {
        glTexParameteri(plain_target, GL_TEXTURE_MIN_FILTER, min_filter);
        glTexParameteri(plain_target, GL_TEXTURE_MAG_FILTER, mag_filter);
    }
}

// The textures loaded from files, alive now, for live reload.
std::vector<Texture*>& loaded_from_files() {
    // Function-local static, so the list exists before its first use; it holds raw pointers, so
    // each Texture must leave it before its address stops being valid.
    static std::vector<Texture*> textures;
    return textures;
}

// ATI drivers build the chain through the legacy flag; everyone else on request.
void generate_mipmap_chain(GLenum target, bool mipmaps) {
    // Called after level 0 has been uploaded; without mipmaps the legacy flag is explicitly turned
    // off.
    if (!mipmaps) glTexParameteri(target, GL_GENERATE_MIPMAP, 0);
    else if (driver_is_ati()) glTexParameteri(target, GL_GENERATE_MIPMAP, 1);
    else glGenerateMipmapEXT(target);
}

}  // namespace

Texture::Texture(const char* path, bool mipmaps, bool repeat, GLint min_filter, GLint mag_filter) {
    // A failed load ends the program rather than leaving an empty texture.
    if (!load(path, mipmaps, repeat, min_filter, mag_filter)) ZV_FATAL("Failed to load texture %s", path);
}

// Leaves the list so reload_file never reaches a destroyed texture.
Texture::~Texture() { forget_file(); }

// Built through the move assignment below.
Texture::Texture(Texture&& other) noexcept { *this = std::move(other); }

Texture& Texture::operator=(Texture&& other) noexcept {
    if (this == &other) return *this;
    // Both leave the list; only this one rejoins, and only if a file name came over, so the
    // moved-from texture stays out with an empty file.
    forget_file();
    other.forget_file();
    image_data = std::move(other.image_data);
    has_image_data = std::exchange(other.has_image_data, false);
    bits_per_pixel = other.bits_per_pixel;
    width = other.width;
    height = other.height;
    pixel_format = other.pixel_format;
    id = std::move(other.id);
    wrap = other.wrap;
    internal_format = other.internal_format;
    mipmaps = other.mipmaps;
    min_filter = other.min_filter;
    mag_filter = other.mag_filter;
    samples = other.samples;
    file = std::exchange(other.file, std::string());
    if (!file.empty()) loaded_from_files().push_back(this);
    return *this;
}

void Texture::forget_file() {
    auto& textures = loaded_from_files();
    textures.erase(std::remove(textures.begin(), textures.end(), this), textures.end());
}

// Returns how many textures got the new image, 0 when no texture with a GL object uses the path
// (nothing is decoded then), and -1 with error set when decoding fails.
int Texture::reload_file(const std::string& path, std::string& error) {
    // Models name their images relative to their own folder ("models/../images/x.png").
    const std::filesystem::path wanted = std::filesystem::path(path).lexically_normal();
    std::vector<Texture*> users;
    for (Texture* texture : loaded_from_files())
        if (texture->id && std::filesystem::path(texture->file).lexically_normal() == wanted) users.push_back(texture);
    if (users.empty()) return 0;
    DecodedImage image;
    // Unlike load, a decode failure here is reported through error and is not fatal, so the
    // textures keep their current pixels.
    if (!decode_image_file(path.c_str(), image)) {
        error = "Failed to load texture " + path;
        return -1;
    }
    for (Texture* texture : users) {
        texture->width = static_cast<int>(image.width);
        texture->height = static_cast<int>(image.height);
        texture->bits_per_pixel = static_cast<int>(image.bits_per_pixel);
        texture->pixel_format = image.format == IMAGE_RGB ? GL_RGB : GL_RGBA;
        // The legacy component count: 24 bits give 3, 32 give 4; wrap and filter settings on the
        // GL object stay as they were.
        texture->internal_format = texture->bits_per_pixel / 8;
        glBindTexture(GL_TEXTURE_2D, texture->id);
        glTexImage2D(GL_TEXTURE_2D, 0, texture->internal_format, texture->width, texture->height, 0,
                     texture->pixel_format, GL_UNSIGNED_BYTE, image.data.data());
        generate_mipmap_chain(GL_TEXTURE_2D, texture->mipmaps);
    }
    // Leaves the active unit's 2D binding empty.
    glBindTexture(GL_TEXTURE_2D, 0);
    return static_cast<int>(users.size());
}

bool Texture::load(const char* path, bool mipmaps, bool repeat, GLint min_filter, GLint mag_filter) {
    wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    this->mipmaps = mipmaps;
    this->min_filter = min_filter;
    this->mag_filter = mag_filter;
    DecodedImage image;
    // A decode failure is fatal, so the return value reflects only create().
    if (!decode_image_file(path, image)) ZV_FATAL("Failed to load texture %s", path);
    image_data = std::move(image.data);
    has_image_data = true;
    bits_per_pixel = static_cast<int>(image.bits_per_pixel);
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    pixel_format = image.format == IMAGE_RGB ? GL_RGB : GL_RGBA;
    // 24 bits per pixel give 3 and 32 give 4, which create() maps to GL_UNSIGNED_BYTE.
    internal_format = bits_per_pixel / 8;  // the legacy component count
    if (!create()) return false;
    // Removed first so a texture loaded twice is listed once; it is added only after create()
    // succeeds.
    forget_file();
    file = path;
    loaded_from_files().push_back(this);
    return true;
}

// samples is left as it is, so create_empty_multisample sets it and then shares this path.
bool Texture::create_empty(int w, int h, bool mip, bool repeat, GLint format) {
    width = w;
    height = h;
    mipmaps = mip;
    wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    internal_format = format;
    bits_per_pixel = 32;
    pixel_format = GL_RGBA;
    min_filter = mag_filter = GL_LINEAR;
    // Without image data create() passes null pixels and only allocates storage.
    image_data.clear();
    has_image_data = false;
    return create();
}

bool Texture::create_empty_multisample(int w, int h, bool mip, bool repeat, GLint format, int sample_count) {
    samples = sample_count;
    return create_empty(w, h, mip, repeat, format);
}

bool Texture::create() {
    // A texture is created once; resize releases the object before calling this again.
    if (id) ZV_FATAL("Attempt to create an already initialized texture!");
    // Any sample count of 1 or more selects the multisample target, where no pixels are uploaded.
    GLenum target = samples >= 1 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
    glGenTextures(1, id.put());
    glBindTexture(target, id);
    set_filtering(target, GL_TEXTURE_2D, mipmaps, min_filter, mag_filter);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);

    const void* pixels = has_image_data ? image_data.data() : nullptr;
    GLenum type;
    // 1 to 4 are the legacy component counts load stores; the depth formats turn comparison off,
    // override set_filtering with nearest filtering and force the pixel format to
    // GL_DEPTH_COMPONENT.
    switch (internal_format) {
        case 1: case 2: case 3: case 4: case GL_RGBA8:
            type = GL_UNSIGNED_BYTE;
            break;
        case GL_RGBA32F_ARB: case GL_RGB32F_ARB: case GL_RGBA16F_ARB: case GL_RGB16F_ARB:
            type = GL_FLOAT;
            break;
        case GL_DEPTH_COMPONENT16: case GL_DEPTH_COMPONENT24: case GL_DEPTH_COMPONENT32: case GL_DEPTH_COMPONENT32F:
            glTexParameteri(target, GL_DEPTH_TEXTURE_MODE, GL_INTENSITY);
            glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_NONE);
            glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            pixel_format = GL_DEPTH_COMPONENT;
            type = GL_FLOAT;
            break;
        default:
            ZV_FATAL("Unrecognized texture format %d!", internal_format);
    }
    if (samples >= 1)
        glTexImage2DMultisample(target, samples, static_cast<GLenum>(internal_format), width, height, GL_FALSE);
    else
        glTexImage2D(target, 0, internal_format, width, height, 0, pixel_format, type, pixels);

    // An empty texture's chain is allocated level by level: filtering level 0 down would give
    // the same undefined contents at the cost of a draw per level, and of compiling the
    // driver's filter for each format, while the loading screen is up.
    if (mipmaps && !pixels && samples < 1 && !driver_is_ati()) {
        // Halves each side, never below 1, until both reach 1: 800 x 600 gets nine more levels,
        // 400 x 300, 200 x 150, 100 x 75, 50 x 37, 25 x 18, 12 x 9, 6 x 4, 3 x 2 and 1 x 1.
        for (int level = 1, w = width, h = height; w > 1 || h > 1; ++level) {
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
            glTexImage2D(target, level, internal_format, w, h, 0, pixel_format, type, nullptr);
        }
    } else {
        generate_mipmap_chain(target, mipmaps);
    }

    // The uploaded pixels are no longer needed on the CPU; shrink_to_fit asks for the capacity to
    // be released as well.
    image_data.clear();
    image_data.shrink_to_fit();
    has_image_data = false;
    return true;
}

void Texture::resize(int w, int h) {
    // Only textures without pending pixels can be resized; the GL object is given up and made
    // again with the stored settings, so its contents are lost.
    if (has_image_data) ZV_FATAL("Attempted to resize a texture with current imageData");
    if (!id) ZV_FATAL("Attempted to resize a texture that is not initialized!");
    id.reset();
    width = w;
    height = h;
    create();
}

// Returns a malloc buffer the caller must free; only 32-bit textures are accepted, and level 0 is
// read after binding to unit 0.
unsigned char* Texture::read_pixels() {
    int bytespp = bits_per_pixel / 8;
    ZV_ASSERT_CMP(4, ==, bytespp);
    unsigned char* tempdata = static_cast<unsigned char*>(malloc(static_cast<size_t>(width) * height * 4));
    ZV_ASSERT(tempdata);
    bind(0);
    glGetTexImage(GL_TEXTURE_2D, 0, pixel_format, GL_UNSIGNED_BYTE, tempdata);
    return tempdata;
}

void Texture::bind(int unit) const {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(samples >= 1 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D, id);
}

// Always clears the 2D target and leaves unit 0 active, unlike TextureCube::unbind.
void Texture::unbind(int unit) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
}

void Texture::draw(float x, float y, float w, float h) const {
    // These states are changed and not restored afterwards.
    glEnable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_CUBE_MAP);
    glDisable(GL_LIGHTING);
    bind(0);
    draw_unit_square_quad(x, y, w, h);
}

void draw_unit_square_quad(float x, float y, float w, float h) {
    // Both matrices are replaced with identity and a 0 to 1 orthographic projection, so x, y, w
    // and h are fractions of the viewport: (0.5, 0, 0.5, 1) covers the right half.
    glPushAttrib(GL_TRANSFORM_BIT);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(0, 1, 0, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(x, y);
    glTexCoord2f(1, 0);
    glVertex2f(x + w, y);
    glTexCoord2f(1, 1);
    glVertex2f(x + w, y + h);
    glTexCoord2f(0, 1);
    glVertex2f(x, y + h);
    glEnd();
    glPopMatrix();
    // Back to modelview before its pop, so both stacks are popped; glPopAttrib then restores the
    // saved matrix mode.
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
}

// ---- cube maps ------------------------------------------------------------------------------

namespace {
// The face with its rows in reverse order: the cube map's first row is the 2D texture's last.
void reverse_rows(unsigned char* pixels, int width, int height) {
    // Assumes four bytes a pixel, as read_pixels returns.
    size_t row = static_cast<size_t>(width) * 4;
    std::vector<unsigned char> swap(row);
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        memcpy(swap.data(), pixels + top * row, row);
        memcpy(pixels + top * row, pixels + bottom * row, row);
        memcpy(pixels + bottom * row, swap.data(), row);
    }
}
}  // namespace

// Each face is loaded as a 2D texture, read back from the GPU, flipped and uploaded to the cube;
// the first face that fails to load stops it with false.
bool TextureCube::load(const char* negx, const char* posx, const char* negy, const char* posy, const char* negz,
                       const char* posz) {
    wrap = GL_CLAMP_TO_EDGE;
    mipmaps = true;
    min_filter = GL_LINEAR_MIPMAP_LINEAR;
    mag_filter = GL_LINEAR;
    bits_per_pixel = 32;
    // Same order as tex_array and the data_ members, which create() pairs with the GL face enums.
    const char* files[6] = {negx, posx, negy, posy, negz, posz};
    for (int i = 0; i < 6; ++i)
        if (!tex_array[i].load(files[i])) return false;
    width = tex_array[0].get_width();
    height = tex_array[0].get_height();
    for (int i = 0; i < 6; ++i) {
        // Every face must have the first face's size.
        ZV_ASSERT(width == tex_array[i].get_width());
        ZV_ASSERT(height == tex_array[i].get_height());
    }
    data_negx.reset(tex_array[0].read_pixels());
    ZV_ASSERT(data_negx);
    data_posx.reset(tex_array[1].read_pixels());
    ZV_ASSERT(data_posx);
    data_negy.reset(tex_array[2].read_pixels());
    ZV_ASSERT(data_negy);
    data_posy.reset(tex_array[3].read_pixels());
    ZV_ASSERT(data_posy);
    data_negz.reset(tex_array[4].read_pixels());
    ZV_ASSERT(data_negz);
    data_posz.reset(tex_array[5].read_pixels());
    ZV_ASSERT(data_posz);
    for (Pixels* face : {&data_negx, &data_posx, &data_negy, &data_posy, &data_negz, &data_posz})
        reverse_rows(face->get(), width, height);
    // Set after the faces are read back; create() here uploads with GL_UNSIGNED_BYTE whatever the
    // format.
    internal_format = GL_RGBA8;
    pixel_format = GL_RGBA;
    return create();
}

bool TextureCube::create() {
    if (id) ZV_FATAL("Attempt to create an already initialized texture!");
    glGenTextures(1, id.put());
    glBindTexture(GL_TEXTURE_CUBE_MAP, id);
    // Cube maps set filters on their own target, since both targets passed are the cube map.
    set_filtering(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP, mipmaps, min_filter, mag_filter);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, wrap);
    const struct {
        GLenum face;
        unsigned char* data;
    } faces[6] = {{GL_TEXTURE_CUBE_MAP_NEGATIVE_X, data_negx.get()}, {GL_TEXTURE_CUBE_MAP_POSITIVE_X, data_posx.get()},
                  {GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, data_negy.get()}, {GL_TEXTURE_CUBE_MAP_POSITIVE_Y, data_posy.get()},
                  {GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, data_negz.get()}, {GL_TEXTURE_CUBE_MAP_POSITIVE_Z, data_posz.get()}};
    for (const auto& f : faces)
        glTexImage2D(f.face, 0, internal_format, width, height, 0, pixel_format, GL_UNSIGNED_BYTE, f.data);
    generate_mipmap_chain(GL_TEXTURE_CUBE_MAP, mipmaps);
    // Face pixels are dropped after upload; the six 2D textures in tex_array still hold their GL
    // objects.
    for (Pixels* face : {&data_negx, &data_posx, &data_negy, &data_posy, &data_negz, &data_posz}) face->reset();
    return true;
}

void TextureCube::bind(int unit) const {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_CUBE_MAP, id);
}

void TextureCube::unbind(int unit) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
}

// Works on whichever cube map is bound; only level 0 is allocated, which linear filtering without
// mipmaps leaves complete.
void allocate_clamped_cube_faces(GLint internal_format, int width, int height, GLenum format, GLenum type) {
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    for (int face = 0; face < 6; ++face)
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face), 0, internal_format, width, height, 0,
                     format, type, nullptr);
}
